#pragma once
// The program's own modal message box: a prompt and up to three buttons
// chosen by a numbered button set; the answer is the pressed button's code.
#include <QDialog>
#include <QString>
#include <array>

#include "common/button_sets.h"
#include "common/message_table.h"

class QLabel;
class QPushButton;

namespace lintor {

// Answer codes of the buttons.
enum MessageAnswer {
    kAnswerNone = 0,
    kAnswerOk = 1,
    kAnswerCancel2 = 2,
    kAnswerRetry = 4,
    kAnswerYes = 6,  // also "Exit Only", "New Only", "Auto Only", "Retry" of set 11
    kAnswerNo = 7,   // also "Cancel" of sets 8 to 11
    kAnswerSaveExit = 8,
    kAnswerSaveNew = 9,
    kAnswerSaveAuto = 10,
    kAnswerHardwareSelect = 11,
};

struct ButtonSpec {
    const char* caption;  // empty: the button is hidden
    int tag;              // returned when pressed
    char key = 0;         // the letter of the caption Alt presses it with
};
inline constexpr int kMessageButtonCount = 3;
// The buttons of a button set (only its low four bits count); a set not in
// the table gives "OK" alone.
std::array<ButtonSpec, kMessageButtonCount> ButtonSetButtons(int style);

class frmmsgbox : public QDialog {
    Q_OBJECT
public:
    explicit frmmsgbox(QWidget* owner = nullptr);

    // Caption, prompt and buttons for one message.
    void Fill(const QString& prompt, int style, const QString& title);
    int MessageResult() const { return messageResult_; }

    std::array<QPushButton*, kMessageButtonCount> command1{};
    QLabel* promptLabel = nullptr;
    QLabel* iconLabel = nullptr;

protected:
    // The box has no close button: only its buttons answer it. Escape
    // presses its "Cancel" button where it has one.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    int messageResult_ = kAnswerNone;
    QPushButton* cancelButton_ = nullptr;
};

// Shows the box modally over `owner` and returns the pressed button's code.
int ShowMessage(const QString& prompt, int style, const QString& title, QWidget* owner = nullptr);

// Message `entry` of the table: restores a minimised owner, beeps, shows it.
// A `detail` (say, why it happened) is shown on the lines after its prompt.
int ShowTableMessage(const MessageTable& table, int entry, int style, QWidget* owner = nullptr,
                     const QString& detail = {});

}  // namespace lintor
