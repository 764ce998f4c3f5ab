#pragma once
// The device link's notices (its message boxes and warning beeps): taken on
// the library's threads, which must never wait for a person, and shown on
// the dialog's thread as a box that leaves the dialog working beneath it.
#include <QObject>
#include <QString>
#include <cstdint>

#include "firmware/firmware_binding.h"

class QWidget;

namespace firmware {

class LibraryNotices : public QObject {
    Q_OBJECT
public:
    // Installs the notice callback; the boxes open over `owner`.
    LibraryNotices(FirmwareBinding& dll, QWidget* owner);
    // Restores the library's default; no call on this object runs after it.
    ~LibraryNotices() override;

protected:
    bool event(QEvent* e) override;

private:
    static void OnNotice(void* context, std::int32_t kind, std::int32_t icon, const char* text);

    FirmwareBinding& dll_;
    QWidget* owner_;
};

}  // namespace firmware
