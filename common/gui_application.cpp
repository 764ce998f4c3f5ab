/*
 * Catches Qt's messages while the application object is being made. The guard installs HoldOrEnd
 * as message handler: a fatal message ends the process with one line about the display settings,
 * and the others are copied into a list. Release puts the former handler back and replays the list
 * in order.
 */
#include "common/gui_application.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lintor {

namespace {

// What Qt said while the application object was being made.
struct HeldMessage {
    QtMsgType type;
    // Copies, because the pointers in Qt's message context need not outlive the handler call.
    std::string category, file, function;
    int line;
    QString text;
};

// Qt's handler is a plain function without a context argument, so the guard passes its state
// through these two globals; two guards at once would share them.
const char* guardedProgram = nullptr;
std::vector<HeldMessage> heldMessages;

// A variable set to nothing counts as unset; both give an empty string.
std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(name) + "=" + value : std::string();
}

// "Lintor: no display to show its windows on (DISPLAY=:999); set DISPLAY ..."
std::string NoDisplayLine(const char* program) {
    std::string settings;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const std::string set = Setting(name);
        if (!set.empty()) settings += (settings.empty() ? "" : ", ") + set;
    }
    if (settings.empty()) settings = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (const std::string platform = Setting("QT_QPA_PLATFORM"); !platform.empty()) settings += ", " + platform;
    return std::string(program) + ": no display to show its windows on (" + settings +
           "); set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display of your desktop session";
}

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt found no platform to start: said in one line, without Qt's abort.
        std::fprintf(stderr, "%s\n", NoDisplayLine(guardedProgram).c_str());
        // _Exit runs no destructors or exit handlers and need not flush streams, so the line is
        // flushed by hand.
        std::fflush(stderr);
        std::_Exit(kExitNoDisplay);
    }
    auto text_of = [](const char* s) { return s != nullptr ? std::string(s) : std::string(); };
    heldMessages.push_back({type, text_of(context.category), text_of(context.file), text_of(context.function),
                            context.line, text});
}

}  // namespace

NoDisplayGuard::NoDisplayGuard(const char* program) {
    guardedProgram = program;
    heldMessages.clear();
    previous_ = qInstallMessageHandler(HoldOrEnd);
}

NoDisplayGuard::~NoDisplayGuard() { Release(); }

void NoDisplayGuard::Release() {
    // GuiApplication releases once the application stands, and the destructor calls here again;
    // the flag makes that second call do nothing. If the application's constructor throws, the
    // destructor's call is the one that restores the handler.
    if (released_) return;
    released_ = true;
    // Before the replay, as HoldOrEnd would otherwise add any new message to the list being
    // walked.
    qInstallMessageHandler(previous_);
    for (const HeldMessage& m : heldMessages) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        if (previous_ != nullptr) {
            previous_(m.type, context, m.text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(m.text));
        }
    }
    heldMessages.clear();
}

}  // namespace lintor
