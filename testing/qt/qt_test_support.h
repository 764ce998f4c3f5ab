#pragma once
#include <QByteArray>
#include <QTemporaryDir>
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

// Points XDG_CONFIG_HOME, where the user's settings live, at a folder of its
// own while it exists, so that tests running side by side keep their
// settings apart; the earlier value comes back after.
class ScopedConfigFolder {
public:
    ScopedConfigFolder();
    ~ScopedConfigFolder();
    ScopedConfigFolder(const ScopedConfigFolder&) = delete;
    ScopedConfigFolder& operator=(const ScopedConfigFolder&) = delete;
    bool isValid() const { return folder_.isValid(); }

private:
    QTemporaryDir folder_;
    bool hadValue_ = false;
    QByteArray savedValue_;
};

}  // namespace lintor::testing
