#pragma once
// Stand-ins for the services page, the bit error page and the automatic
// test dialog until they are built: the pages show their model as text, the
// dialog closes without starting a test.
#include <QDialog>
#include <QLabel>

#include "lintor/main/run_control.h"

namespace lintor {

class FormServices : public QLabel {
    Q_OBJECT
public:
    FormServices(const report::ServicesPage& model, const RunControl& run, QWidget* parent = nullptr);
    void ShowModel();

private:
    const report::ServicesPage& model_;
    const RunControl& run_;
};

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
