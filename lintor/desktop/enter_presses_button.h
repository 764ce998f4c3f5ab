#pragma once
// Enter (Return or the keypad's Enter) on a push button with the keyboard
// focus presses it, as Space does, in every window of the program: outside
// dialogs Qt leaves Enter to the window, and a dialog gives it to its
// default button whichever button has the focus.
#include <QObject>

namespace lintor {

class EnterPressesButton : public QObject {
public:
    // Watches the keys of the whole application while it lives.
    explicit EnterPressesButton(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace lintor
