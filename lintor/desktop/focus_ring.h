#pragma once
// The ring around the control that has the keyboard focus, in every window
// of the program: a band kFocusRingWidthPx wide just outside the control,
// in the skin's dark focus colour where the window around the control is
// light and in its light one where it is dark, whichever stands out more
// from what the window shows there (the style's own focus mark is a faint
// line of one pixel). The band is a child widget beside the control, shaped
// to the band alone, so it moves and scrolls with the control and never
// covers it: a blinking cursor inside repaints no more than before.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace lintor {

inline constexpr int kFocusRingWidthPx = 2;

// Of the skin's two focus colours, the one that stands out more from the
// mean brightness of `around`, leaving out the part `skip` (the control, in
// the widgets' units: a picture of a scaled screen has more pixels).
QColor FocusRingColour(const QImage& around, const QRect& skip);

class FocusRing : public QObject {
public:
    // Follows the application's keyboard focus while it lives.
    explicit FocusRing(QObject* parent = nullptr);
    // The band as it is now: null or hidden while no control has the focus.
    QWidget* Band() const { return band_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FocusMovedTo(QWidget* focus);
    // Places the band at once, or in the next pass of the event loop: a
    // control that moves, resizes or hides is followed after its change.
    void Follow();
    void FollowSoon();

    QPointer<QWidget> control_;
    QPointer<QWidget> band_;
    bool followDue_ = false;
};

}  // namespace lintor
