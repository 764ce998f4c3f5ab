#include "lintor/main/page_placeholders.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "lintor/pages/report.h"

namespace lintor {

FormServices::FormServices(const report::ServicesPage& model, const RunControl& run, QWidget* parent)
    : QLabel(parent), model_(model), run_(run) {
    setObjectName("FormServices");
    setAlignment(Qt::AlignTop | Qt::AlignLeft);
    ShowModel();
}

void FormServices::ShowModel() {
    QString text = QString("Services Available\nB1: %1   B2: %2   Speech: %3\nNumber: %4   Sub-address: %5\n")
                       .arg(QString::fromStdString(run_.ServicesB1Label), QString::fromStdString(run_.ServicesB2Label),
                            QString::fromStdString(model_.speechNumber), QString::fromStdString(model_.dialNumber),
                            QString::fromStdString(model_.subAddressSend));
    int row = 0;
    auto add = [&](const report::ServiceRow& r) {
        text += QString("%1%2: %3  ")
                    .arg(r.checked ? "[x]" : "[ ]")
                    .arg(row++)
                    .arg(QString::fromStdString(report::ResultCellText(r.cell)));
        if (row % 4 == 0) text += "\n";
    };
    for (const auto& r : model_.bearer) add(r);
    for (const auto& r : model_.tele) add(r);
    for (const auto& r : model_.supplementary) add(r);
    setText(text);
}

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
