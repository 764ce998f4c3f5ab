#pragma once
// The device link's message boxes and warning beeps. The library gives them
// on its own threads and must never wait for a person: the callback only
// copies the notice and posts it to the GUI thread, which shows it later.
#include <QObject>
#include <QWidget>
#include <functional>

#include "lintor/main/devlink_binding.h"

namespace lintor {

inline constexpr const char* kLibraryNoticeTitle = "Lintor";

class LibraryNotices : public QObject {
    Q_OBJECT
public:
    // Registers with the library; `owner` carries the boxes and must outlive this.
    LibraryNotices(DevLinkBinding& binding, QWidget* owner);
    // Unregisters first: no notice may reach this object once it is gone.
    ~LibraryNotices() override;

    // How a beep sounds (the system beep by default).
    std::function<void()> beep;

protected:
    bool event(QEvent* e) override;

private:
    static void OnNotice(void* context, std::int32_t kind, std::int32_t icon, const char* text);

    DevLinkBinding& binding_;
    QWidget* owner_;
};

}  // namespace lintor
