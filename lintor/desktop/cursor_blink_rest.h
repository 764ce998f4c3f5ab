#pragma once
// The text cursor stops blinking once the user has left the program alone
// for a while, as the desktops' own cursors do: after kCursorBlinkIdleMs
// without a key press or a mouse click in any of the program's windows the
// cursor stays shown and still, and the next key or click brings the
// blinking back. A blinking cursor repaints twice a second for as long as
// the program runs; a resting one lets an idle program sleep.
#include <QObject>
#include <QTimer>

namespace lintor {

inline constexpr int kCursorBlinkIdleMs = 10000;

class CursorBlinkRest : public QObject {
public:
    // Watches every window of the application from now on.
    explicit CursorBlinkRest(QObject* parent = nullptr);
    // A resting cursor blinks again.
    ~CursorBlinkRest() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rest();
    // A key or click: the cursor blinks again and the idle time starts anew.
    void Wake();
    void BlinkAgain();

    QTimer idle_;
    int flashMs_ = 0;  // the cursor's flash time before it rested
    bool resting_ = false;
};

}  // namespace lintor
