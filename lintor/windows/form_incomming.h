#pragma once
// The window of one incoming call. The main window keeps ten of them and
// fills them in turn; they do not block, so a run goes on beneath them.
#include <QDialog>

#include "lintor/session/incoming_call.h"

class QLabel;
class QPushButton;

namespace lintor {

class FormIncomming : public QDialog {
    Q_OBJECT
public:
    explicit FormIncomming(QWidget* owner = nullptr);

    void Fill(const IncomingCall& call);

    QLabel* datetime = nullptr;
    QLabel* Bearer = nullptr;
    QLabel* Channel = nullptr;
    QLabel* Calling = nullptr;
    QLabel* CallingSub = nullptr;
    QLabel* Called = nullptr;
    QLabel* CalledSub = nullptr;
    QPushButton* command1 = nullptr;
};

}  // namespace lintor
