/*
 * Checks the Alt letters that Qt derives from the "&" in button and menu texts. One check groups
 * the visible holders by key and reports the groups with more than one; the other lists push
 * buttons that have no key. Both search nested children and return readable lines, empty when all
 * is well.
 */
#include "testing/qt/mnemonics.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QWidget>
#include <map>

namespace lintor::testing {

QStringList SharedMnemonics(const QWidget* window) {
    std::map<QString, QStringList> holders;  // letter -> who has it
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // "&Save" and "&Send" both become "Alt+S" and so land in one group.
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        if (button->isVisibleTo(window) && !key.isEmpty())
            holders[key.toString()] << button->objectName() + " \"" + button->text() + "\"";
    }
    // A shown menu bar holds the letters of its hidden menus too.
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (const QAction* menu : bar->actions()) {
            // Only the bar's visibility is asked, not the menu's own.
            const QKeySequence key = QKeySequence::mnemonic(menu->text());
            if (bar->isVisibleTo(window) && !key.isEmpty())
                holders[key.toString()] << "menu \"" + menu->text().trimmed() + "\"";
        }
    QStringList shared;
    for (const auto& [key, who] : holders)
        if (who.size() > 1) shared << key + ": " + who.join(", ");
    return shared;
}

// Visibility is judged against the whole window, so buttons on a hidden page are left out even
// when `within` is that page.
QStringList ButtonsWithoutMnemonic(const QWidget* within) {
    QStringList missing;
    for (const QPushButton* button : within->findChildren<QPushButton*>())
        if (button->isVisibleTo(within->window()) && QKeySequence::mnemonic(button->text()).isEmpty())
            missing << button->objectName() + " \"" + button->text() + "\"";
    return missing;
}

}  // namespace lintor::testing
