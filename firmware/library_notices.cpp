#include "firmware/library_notices.h"

#include <QApplication>
#include <QEvent>

#include "devlink/devlink.h"
#include "lintor/common/frmmsgbox.h"
#include "lintor/main/event_handover.h"

namespace firmware {

namespace {

constexpr const char* kNoticeTitle = "Firmware Updater";
constexpr int kButtonSetOk = 0;

class NoticeEvent : public QEvent {
public:
    static const QEvent::Type kType;
    NoticeEvent(std::int32_t noticeKind, QString noticeText)
        : QEvent(kType), kind(noticeKind), text(std::move(noticeText)) {}
    std::int32_t kind;
    QString text;
};
const QEvent::Type NoticeEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

LibraryNotices::LibraryNotices(FirmwareBinding& dll, QWidget* owner) : dll_(dll), owner_(owner) {
    dll_.SetNoticeCallback(&LibraryNotices::OnNotice, this);
}

LibraryNotices::~LibraryNotices() { dll_.SetNoticeCallback(nullptr, nullptr); }

void LibraryNotices::OnNotice(void* context, std::int32_t kind, std::int32_t, const char* text) {
    // The text lives only during this call.
    auto* event = new NoticeEvent(kind, QString::fromUtf8(text != nullptr ? text : ""));
    lintor::MarkEventPosted(event);
    QCoreApplication::postEvent(static_cast<LibraryNotices*>(context), event);
}

bool LibraryNotices::event(QEvent* e) {
    // Before anything of the event is read: it comes from a library thread.
    lintor::MarkEventReceived(e);
    if (e->type() != NoticeEvent::kType) return QObject::event(e);
    const auto* notice = static_cast<NoticeEvent*>(e);
    if (notice->kind == NOTICE_BEEP) {
        QApplication::beep();
        return true;
    }
    // Not modal: the update goes on and can be aborted while the box is up.
    auto* box = new lintor::frmmsgbox(owner_);
    box->setModal(false);
    connect(box, &QDialog::finished, box, &QObject::deleteLater);
    box->Fill(notice->text, kButtonSetOk, kNoticeTitle);
    box->show();
    return true;
}

}  // namespace firmware
