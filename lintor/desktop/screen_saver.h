#pragma once
// Keeps the desktop's screen saver off while the program runs: an Inhibit
// call to org.freedesktop.ScreenSaver on the session bus, released by
// UnInhibit. Without a session bus or that service nothing happens.
#include <cstdint>
#include <optional>

namespace lintor {

class ScreenSaverInhibit {
public:
    ScreenSaverInhibit() = default;
    ~ScreenSaverInhibit() { Release(); }
    ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
    ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

    void Hold();
    void Release();
    bool Held() const { return cookie_.has_value(); }

private:
    std::optional<std::uint32_t> cookie_;
};

}  // namespace lintor
