#pragma once
// The small dialog that asks how to print: pictures of the pages ("Form"),
// the report's text ("Text") or nothing ("Cancel"; also Escape or closing it).
#include <QDialog>
#include <QPushButton>
#include <array>

namespace lintor {

inline constexpr int kPrintForms = 0;
inline constexpr int kPrintText = 1;
inline constexpr int kPrintCancel = 2;
inline constexpr int kPrintChoiceCount = 3;

class FrmPrtOption : public QDialog {
    Q_OBJECT
public:
    explicit FrmPrtOption(QWidget* owner = nullptr);
    // Shows the dialog modally over `owner`; returns PrintChoice.
    static int Ask(QWidget* owner);

    int PrintChoice = kPrintCancel;
    std::array<QPushButton*, kPrintChoiceCount> command1{};
};

}  // namespace lintor
