/*
 * Carries notices from the library's threads to the GUI thread. OnNotice, the registered callback,
 * wraps each one in an event and posts it to the object given as context; event() later beeps or
 * opens a box on the object's own thread.
 */
#include "common/library_notices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include "common/event_handover.h"
#include "common/frmmsgbox.h"

namespace lintor {

namespace {

class NoticeEvent : public QEvent {
public:
    static QEvent::Type Type() {
        // Each registerEventType call hands out a new number, so it is asked once and kept.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    NoticeEvent(std::int32_t noticeKind, QString noticeText)
        : QEvent(Type()), kind(noticeKind), text(std::move(noticeText)) {}
    const std::int32_t kind;
    const QString text;
};

}  // namespace

LibraryNotices::LibraryNotices(RegisterFn registerCallback, QWidget* owner, QString title, NoticeBoxes boxes)
    : register_(std::move(registerCallback)), owner_(owner), title_(std::move(title)), boxes_(boxes) {
    beep = [] { QApplication::beep(); };
    register_(&LibraryNotices::OnNotice, this);
}

LibraryNotices::~LibraryNotices() { register_(nullptr, nullptr); }

void LibraryNotices::OnNotice(void* context, std::int32_t kind, std::int32_t, const char* text) {
    // Any thread, and the text lives only during this call: copy and post.
    auto* event = new NoticeEvent(kind, QString::fromUtf8(text != nullptr ? text : ""));
    // Has to precede postEvent: from then on the queue owns the event, and the GUI thread may
    // already have handled and deleted it.
    MarkEventPosted(event);
    QCoreApplication::postEvent(static_cast<LibraryNotices*>(context), event);
}

bool LibraryNotices::event(QEvent* e) {
    // Before anything of the event is read: it comes from a library thread.
    MarkEventReceived(e);
    if (e->type() != NoticeEvent::Type()) return QObject::event(e);
    const auto* notice = static_cast<NoticeEvent*>(e);
    if (notice->kind == NOTICE_BEEP) {
        if (beep) beep();
    } else if (boxes_ == NoticeBoxes::Modal) {
        // This box runs its own event loop, so a further notice can come in here and open a second
        // box before the first is answered.
        ShowMessage(notice->text, kButtonSetOk, title_, owner_);
    } else {
        auto* box = new frmmsgbox(owner_);
        box->setModal(false);
        // Nobody waits for a modeless box, so it deletes itself once answered.
        connect(box, &QDialog::finished, box, &QObject::deleteLater);
        box->Fill(notice->text, kButtonSetOk, title_);
        box->show();
    }
    return true;
}

}  // namespace lintor
