#pragma once
// The Alt letters of a window's buttons and menus, as the tests check them:
// every button that must have one has one, and no two that show together
// share one (Qt would then press neither).
#include <QStringList>

class QWidget;

namespace lintor::testing {

// The shown buttons and the entries of a shown menu bar (its hidden ones
// too, whose letters Qt keeps) of `window` that share an Alt letter, one
// line for each letter; empty when none do.
QStringList SharedMnemonics(const QWidget* window);

// The shown push buttons in `within` whose text marks no Alt letter.
QStringList ButtonsWithoutMnemonic(const QWidget* within);

}  // namespace lintor::testing
