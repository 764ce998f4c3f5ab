#pragma once
#include <QWidget>
#include <functional>

namespace lintor::testing {

// The one application object of a widget test program.
void EnsureApplication();

// Runs `action` on the next modal window that opens (from the event loop
// that window's exec() runs), so a test can look at it and press a button.
void OnNextModal(std::function<void(QWidget* modal)> action);

// Answers the program's next message box with its first button, keeping
// its title and prompt where given.
void AnswerNextMessageBox(QString* title, QString* prompt = nullptr);

}  // namespace lintor::testing
