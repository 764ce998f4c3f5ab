#pragma once
// The application object of a program with windows (Lintor, Firmware,
// portsetup). Without a display to open (DISPLAY and WAYLAND_DISPLAY unset,
// or a display that refuses) Qt would abort while the object is made; the
// program ends instead with kExitNoDisplay and one line on stderr that says
// what to set. Whatever Qt says while the object is made is held until it
// stands, then passed on as Qt would have printed it. A platform chosen
// with QT_QPA_PLATFORM (offscreen in the tests) starts as before.
#include <QtGlobal>

namespace lintor {

inline constexpr int kExitNoDisplay = 1;

// While it lives, a platform that cannot start ends the program as above.
class NoDisplayGuard {
public:
    explicit NoDisplayGuard(const char* program);
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
    // Qt's own message handling again, with what was held passed on.
    void Release();

private:
    QtMessageHandler previous_ = nullptr;
    bool released_ = false;
};

// `Application` (QApplication) made under the guard:
//   lintor::GuiApplication<QApplication> app("Lintor", argc, argv);
template <class Application>
class GuiApplication : private NoDisplayGuard, public Application {
public:
    GuiApplication(const char* program, int& argc, char** argv) : NoDisplayGuard(program), Application(argc, argv) {
        Release();
    }
};

}  // namespace lintor
