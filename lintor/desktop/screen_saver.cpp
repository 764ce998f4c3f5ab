/*
 * Keeps the screen saver off during a test by a call on the session bus. The cookie that Hold gets
 * back is the only state: while it is set a second Hold does nothing, and Release needs it to end
 * the same inhibition.
 */
#include "lintor/desktop/screen_saver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace lintor {

namespace {
constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
constexpr const char* kReason = "An ISDN line test is in progress";
}  // namespace

void ScreenSaverInhibit::Hold() {
    if (cookie_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QString("Lintor") << QString(kReason);
    // This call waits for its answer, since the cookie is in it; an error reply leaves nothing
    // held, and a later Hold tries again.
    const QDBusReply<std::uint32_t> reply = bus.call(call);
    if (reply.isValid()) cookie_ = reply.value();
}

void ScreenSaverInhibit::Release() {
    if (!cookie_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
        call << *cookie_;
        // No answer is needed here, so the program does not wait for one.
        bus.call(call, QDBus::NoBlock);
    }
    // Dropped even when the bus is gone, so that the next Hold asks for a new one.
    cookie_.reset();
}

}  // namespace lintor
