/*
 * Carries notices from the device link to the GUI thread. OnNotice wraps kind and text in a
 * NoticeEvent and posts it; the event loop later hands it to event, which beeps or shows a box.
 */
#include "lintor/main/library_notices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include "lintor/common/frmmsgbox.h"

namespace lintor {

namespace {
class NoticeEvent : public QEvent {
public:
    static QEvent::Type Type() {
        // Registered once, on first use; initialising a local static is thread-safe, so the first
        // notice may come on any thread.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    NoticeEvent(std::int32_t noticeKind, QString noticeText)
        : QEvent(Type()), kind(noticeKind), text(std::move(noticeText)) {}
    const std::int32_t kind;
    const QString text;
};
}  // namespace

LibraryNotices::LibraryNotices(DevLinkBinding& binding, QWidget* owner)
    : binding_(binding), owner_(owner) {
    beep = [] { QApplication::beep(); };
    binding_.SetNoticeCallback(&LibraryNotices::OnNotice, this);
}

LibraryNotices::~LibraryNotices() { binding_.SetNoticeCallback(nullptr, nullptr); }

void LibraryNotices::OnNotice(void* context, std::int32_t kind, std::int32_t, const char* text) {
    // Any thread: copy and post, never show here.
    auto* self = static_cast<LibraryNotices*>(context);
    // The event holds its own copy of the text, with null turned into an empty string. The queue
    // owns the event and deletes it after delivery.
    QCoreApplication::postEvent(self, new NoticeEvent(kind, QString::fromUtf8(text != nullptr ? text : "")));
}

bool LibraryNotices::event(QEvent* e) {
    if (e->type() != NoticeEvent::Type()) return QObject::event(e);
    const auto* notice = static_cast<NoticeEvent*>(e);
    if (notice->kind == NOTICE_BEEP) {
        if (beep) beep();
    } else {
        ShowMessage(notice->text, 0, kLibraryNoticeTitle, owner_);
    }
    return true;
}

}  // namespace lintor
