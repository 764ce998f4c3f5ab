#pragma once
// CVtm5: the structure file that holds a measurement protocol of version 5.
// The tester sends the protocol as records (a block of the block table each);
// identity records steer the transfer and are not stored.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devlink/files/notifier.h"
#include "devlink/files/struct_file.h"

namespace devlink {

class CVtm5 : public CStructFile {
public:
    enum State : int { kReset = 0, kMoreExpected = 3, kComplete = 5 };
    static constexpr std::string_view kTypeText = "Kelmor- Meas. Protocol V5";
    static constexpr std::size_t kStringFields = 4;
    static constexpr std::size_t kStringFieldSize = 64;

    explicit CVtm5(Notifier* notifier = nullptr);

    void Reset() override;
    std::string_view GetTypeText() const override { return kTypeText; }

    int SetStrings(std::string_view text1, std::string_view text2, std::string_view text3, std::string_view text4);
    int AddChunk(std::span<const std::uint8_t> data);
    int CheckIdentity(std::span<const std::uint8_t> identity);
    int Load(const std::string& path);
    int GetState() const { return state_; }

private:
    Notifier& Notify() const;

    Notifier* notifier_;
    int state_ = kReset;
    // The last identity seen, copied: the chunk it came in is gone after the call.
    std::optional<std::array<std::uint8_t, 4>> lastIdentity_;
};

}  // namespace devlink
