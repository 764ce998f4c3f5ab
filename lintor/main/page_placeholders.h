#pragma once
// Stand-ins for the bit error page and the automatic test dialog until they
// are built: the page shows its model as text, the dialog closes without
// starting a test.
#include <QDialog>
#include <QLabel>

#include "lintor/main/run_control.h"

namespace lintor {

class FormBert : public QLabel {
    Q_OBJECT
public:
    FormBert(const report::BertPage& model, QWidget* parent = nullptr);
    void ShowModel();

private:
    const report::BertPage& model_;
};

class FormAuto : public QDialog {
    Q_OBJECT
public:
    explicit FormAuto(QWidget* owner = nullptr);
};

}  // namespace lintor
