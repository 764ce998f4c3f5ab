#include "lintor/desktop/focus_ring.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include "common/bgr_color.h"
#include "common/colour_contrast.h"
#include "lintor/desktop/skin.h"

namespace lintor {

namespace {
constexpr const char* kBandName = "FocusRing";

// The band itself: a plain colour, shaped to the ring, that mouse clicks
// pass through.
class RingBand : public QWidget {
public:
    explicit RingBand(QWidget* parent) : QWidget(parent) {
        setObjectName(kBandName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void SetColour(const QColor& colour) { colour_ = colour; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// The control the ring goes round: a choice box or spin box rather than
// the entry inside it that holds the focus for it.
QWidget* RingedControl(QWidget* focus) {
    QWidget* control = focus;
    for (QWidget* up = control->parentWidget(); up != nullptr && !control->isWindow(); up = up->parentWidget()) {
        if (up->focusProxy() != control && !qobject_cast<QComboBox*>(up) && !qobject_cast<QAbstractSpinBox*>(up))
            break;
        control = up;
    }
    return control;
}

// The window's pixels in `area` of `control`'s parent, as the window shows them.
QImage WindowAround(QWidget* control, const QRect& area) {
    QWidget* window = control->window();
    const QRect inWindow(control->parentWidget()->mapTo(window, area.topLeft()), area.size());
    return window->grab(inWindow).toImage();
}
}  // namespace

QColor FocusRingColour(const QImage& around, const QRect& skip) {
    // On a scaled screen the picture has more pixels than the widgets' units.
    const qreal ratio = around.devicePixelRatio();
    const QRect skipped = QTransform::fromScale(ratio, ratio).mapRect(skip);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < around.height(); ++y)
        for (int x = 0; x < around.width(); ++x)
            if (!skipped.contains(x, y)) {
                sum += Luminance(around.pixelColor(x, y));
                ++count;
            }
    const QColor dark = BgrColor(kSkinFocusOnLight), light = BgrColor(kSkinFocusOnDark);
    if (count == 0) return dark;
    const double mean = sum / count;
    return ContrastOfLuminances(Luminance(dark), mean) >= ContrastOfLuminances(Luminance(light), mean) ? dark : light;
}

FocusRing::FocusRing(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMovedTo(now); });
    FocusMovedTo(QApplication::focusWidget());
}

void FocusRing::FocusMovedTo(QWidget* focus) {
    if (control_) control_->removeEventFilter(this);
    control_ = focus != nullptr ? RingedControl(focus) : nullptr;
    if (control_) control_->installEventFilter(this);
    // The window the focus went to may still be laying itself out.
    FollowSoon();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
            case QEvent::ZOrderChange:
                FollowSoon();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::FollowSoon() {
    if (followDue_) return;
    followDue_ = true;
    QTimer::singleShot(0, this, [this] {
        followDue_ = false;
        Follow();
    });
}

void FocusRing::Follow() {
    QWidget* control = control_;
    const bool ringed = control != nullptr && control->isVisible() && !control->isWindow() &&
                        control->window()->windowType() != Qt::Popup;
    if (!ringed) {
        if (band_) band_->hide();
        return;
    }
    QWidget* parent = control->parentWidget();
    if (!band_)
        band_ = new RingBand(parent);
    else if (band_->parentWidget() != parent)
        band_->setParent(parent);
    band_->hide();  // the window around the control is looked at without it
    const QRect inner = control->geometry();
    const QRect outer = inner.adjusted(-kFocusRingWidthPx, -kFocusRingWidthPx, kFocusRingWidthPx, kFocusRingWidthPx);
    const QRect innerInBand = inner.translated(-outer.topLeft());
    static_cast<RingBand*>(band_.data())->SetColour(FocusRingColour(WindowAround(control, outer), innerInBand));
    band_->setGeometry(outer);
    band_->setMask(QRegion(band_->rect()).subtracted(QRegion(innerInBand)));
    band_->raise();
    band_->show();
}

}  // namespace lintor
