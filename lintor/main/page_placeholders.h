#pragma once
// Stand-in for the automatic test dialog until it is built: it closes
// without starting a test.
#include <QDialog>
#include <QLabel>

#include "lintor/main/run_control.h"

namespace lintor {

class FormAuto : public QDialog {
    Q_OBJECT
public:
    explicit FormAuto(QWidget* owner = nullptr);
};

}  // namespace lintor
