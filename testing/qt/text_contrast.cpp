/*
 * Measures the colours a Qt widget draws where its text stands. TextArea asks the widget's style
 * for the text rectangle, TextAreaAsShown renders that rectangle into an image, and the colour
 * functions scan the image pixel by pixel: the most frequent colour is the face, the one that wins
 * a comparison is the text. Each colour call renders afresh, so two calls compare well only while
 * the widget's state stays the same between them.
 */
#include "testing/qt/text_contrast.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>

namespace lintor::testing {

// Push buttons, check boxes and radio buttons all match as QAbstractButton. A widget of none of
// these types gives an empty string.
QString TextOf(QWidget* widget) {
    if (auto* entry = qobject_cast<QLineEdit*>(widget)) return entry->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    return {};
}

QRect TextArea(QWidget* widget) {
    QStyle* style = widget->style();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // initFrom fills only what all widgets share (state, rectangle, palette, font metrics), so
        // what is special to a combo box has to be set by hand before the style is asked.
        option.editable = combo->isEditable();
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    }
    if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
        QStyleOptionFrame option;
        option.initFrom(entry);
        // The option starts with a line width of 0, with which the contents could take in the
        // frame and its colour would count as text.
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
        return style->subElementRect(QStyle::SE_LineEditContents, &option, entry);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The contents of a radio button or check box leave out the indicator, whose colours would
        // otherwise be scanned along with the text. Any other button is measured as a push button.
        const QStyle::SubElement contents = qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                            : qobject_cast<QCheckBox*>(button)  ? QStyle::SE_CheckBoxContents
                                                                                : QStyle::SE_PushButtonContents;
        return style->subElementRect(contents, &option, button);
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        // The style works out the label's place from the title and its alignment, so both are set
        // before the query.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        return style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    }
    return widget->contentsRect();
}

namespace {
// The text area as the window shows it: over the faces of the widgets
// behind it, which a widget's own grab would leave out. Where the window
// does not show all of it (a widget placed beyond its window's edge), the
// widget as it draws itself.
QImage TextAreaAsShown(QWidget* widget) {
    const QRect area = TextArea(widget);
    QWidget* window = widget->window();
    // Only the corner needs mapping, since a child widget is not scaled within its window.
    const QRect inWindow(widget->mapTo(window, area.topLeft()), area.size());
    if (!window->rect().contains(inWindow)) return widget->grab(area).toImage();
    return window->grab(inWindow).toImage();
}
}  // namespace

QColor FaceBehindText(QWidget* widget) {
    const QImage image = TextAreaAsShown(widget);
    // Strokes cover fewer pixels than the ground they stand on: with 70 white, 20 black and 10
    // grey pixels the face is white. The area must hold at least one pixel.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    // The map is sorted by colour value and max_element keeps the first maximum, so on a tie the
    // lower value wins.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return QColor::fromRgb(most->first);
}

namespace {
// The pixel of the text area that `better` prefers to every other.
QColor BestTextPixel(QWidget* widget, const std::function<bool(const QColor&, const QColor&)>& better) {
    const QImage image = TextAreaAsShown(widget);
    // The first pixel is the starting candidate and only a strictly better one replaces it, so
    // among equals the first in row order stays.
    QColor best = image.pixelColor(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (better(image.pixelColor(x, y), best)) best = image.pixelColor(x, y);
    return best;
}
}  // namespace

QColor DarkestTextPixel(QWidget* widget) {
    return BestTextPixel(widget, [](const QColor& a, const QColor& b) { return Luminance(a) < Luminance(b); });
}

QColor StrongestTextPixel(QWidget* widget, const QColor& face) {
    // Smoothed edge pixels mix text and face, so their contrast with the face is lower than that
    // of a fully covered pixel.
    return BestTextPixel(widget,
                         [&face](const QColor& a, const QColor& b) { return Contrast(a, face) > Contrast(b, face); });
}

}  // namespace lintor::testing
