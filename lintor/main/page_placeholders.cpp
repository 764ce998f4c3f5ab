#include "lintor/main/page_placeholders.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "lintor/pages/report.h"

namespace lintor {

FormBert::FormBert(const report::BertPage& model, QWidget* parent) : QLabel(parent), model_(model) {
    setObjectName("FormBert");
    setAlignment(Qt::AlignTop | Qt::AlignLeft);
    ShowModel();
}

void FormBert::ShowModel() {
    QString text = "Bit Error Test\nG.821 results:\n";
    for (const std::string& value : model_.g821) text += QString::fromStdString(value) + "\n";
    setText(text);
}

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
