#include "lintor/main/page_placeholders.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "lintor/pages/report.h"

namespace lintor {

FormAuto::FormAuto(QWidget* owner) : QDialog(owner) {
    setObjectName("FormAuto");
    setWindowTitle("Auto Test");
    auto* layout = new QVBoxLayout(this);
    auto* exit = new QPushButton("Exit Auto Test", this);
    exit->setObjectName("BtnEnh1");
    exit->setToolTip("Exit Auto Test without application of a Test Pattern");
    layout->addWidget(exit);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace lintor
