#pragma once
// The device link's notices (its message boxes and warning beeps). The
// library gives them on its own threads and must never wait for a person:
// the callback only copies the notice and posts it to the GUI thread, which
// shows it later.
#include <QObject>
#include <QString>
#include <functional>

#include "devlink/devlink.h"

class QWidget;

namespace lintor {

enum class NoticeBoxes {
    Modal,     // the box is answered before the window goes on
    Modeless,  // the window stays usable beneath the box (e.g. Abort)
};

class LibraryNotices : public QObject {
    Q_OBJECT
public:
    using RegisterFn = std::function<void(NoticeCallback callback, void* context)>;

    // Registers through `registerCallback`; the boxes open over `owner`,
    // which must outlive this object.
    LibraryNotices(RegisterFn registerCallback, QWidget* owner, QString title, NoticeBoxes boxes);
    // Any binding with SetNoticeCallback(callback, context).
    template <class Binding>
    LibraryNotices(Binding& binding, QWidget* owner, QString title, NoticeBoxes boxes)
        : LibraryNotices([&binding](NoticeCallback callback,
                                    void* context) { binding.SetNoticeCallback(callback, context); },
                         owner, std::move(title), boxes) {}
    // Unregisters first: no notice reaches this object once it is gone.
    ~LibraryNotices() override;

    // How a beep sounds (the system beep by default).
    std::function<void()> beep;

protected:
    bool event(QEvent* e) override;

private:
    static void OnNotice(void* context, std::int32_t kind, std::int32_t icon, const char* text);

    RegisterFn register_;
    QWidget* owner_;
    QString title_;
    NoticeBoxes boxes_;
};

}  // namespace lintor
