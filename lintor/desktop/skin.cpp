/*
 * Gives the program's windows their colours and fonts. Skin works on one form: it builds a style
 * sheet bound to the form's object name, then sets the fonts of the menu bar and the toolbar
 * strip's buttons. SkinEveryWindow works on the application object instead, so it needs a
 * QApplication to exist first.
 */
#include "lintor/desktop/skin.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include "common/bgr_color.h"
#include "lintor/desktop/enter_presses_button.h"
#include "lintor/desktop/focus_ring.h"

namespace lintor {

namespace {
constexpr const char* kToolbarStripName = "Picture1";
constexpr const char* kEveryWindowName = "SkinOfEveryWindow";

QFont SkinFont(bool bold) {
    QFont font(kSkinFontFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(kSkinFontPoints);
    font.setBold(bold);
    return font;
}

// The constants hold blue first and style sheets want red first: 0x682800 becomes "#002868".
QString Css(std::uint32_t bgr) { return BgrColor(bgr).name(); }
}  // namespace

QFont CaptionFont() { return SkinFont(true); }
QFont MenuFont() { return SkinFont(false); }

QString SkinStyleSheet(const QString& formName) {
    // Object names, not class names: the forms' classes live in a namespace,
    // which a style sheet's type selector would have to spell "lintor--".
    return QString("#%1 { background: %2; }\n"
                   "QMenuBar { background: %2; border-bottom: 1px solid %3; }\n"
                   "QMenuBar::item { background: transparent; color: %4; padding: 2px 6px; }\n"
                   "QMenuBar::item:selected { background: %5; color: %6; }\n"
                   "QMenuBar::item:pressed { background: %7; color: %6; }\n"
                   "QPushButton:disabled, QLineEdit:disabled, QComboBox:disabled, QCheckBox:disabled,"
                   " QRadioButton:disabled { color: %8; }\n")
        .arg(formName, Css(kSkinFace), Css(kSkinBorder), Css(kSkinMenuText), Css(kSkinActiveFace),
             Css(kSkinActiveText), Css(kSkinPressedFace), Css(kSkinDisabledText));
}

void Skin(QWidget* form) {
    if (form == nullptr) return;
    // The face's rule selects by object name, so a form without one needs a name before the sheet
    // is built.
    if (form->objectName().isEmpty()) form->setObjectName("SkinnedForm");
    // Without this attribute a plain QWidget subclass does not paint the background its style
    // sheet sets.
    form->setAttribute(Qt::WA_StyledBackground);
    form->setStyleSheet(SkinStyleSheet(form->objectName()));
    if (auto* window = qobject_cast<QMainWindow*>(form)) window->menuBar()->setFont(MenuFont());
    if (auto* strip = form->findChild<QWidget*>(kToolbarStripName))
        for (QPushButton* button : strip->findChildren<QPushButton*>()) button->setFont(CaptionFont());
}

void SkinEveryWindow() {
    QApplication* app = qApp;
    // The named ring below the application is the mark that this has already run.
    if (app == nullptr || app->findChild<QObject*>(kEveryWindowName, Qt::FindDirectChildrenOnly) != nullptr) return;
    auto* ring = new FocusRing(app);
    ring->setObjectName(kEveryWindowName);
    new EnterPressesButton(app);
}

}  // namespace lintor
