/*
 * Prepares a process for widget tests and lets a test answer dialogs that block it. Since exec()
 * does not return while a dialog is open, the answer is queued beforehand as a timer, which the
 * dialog's own event loop then runs. Settings are steered to temporary folders through the
 * environment, which must happen before the code under test looks them up.
 */
#include "testing/qt/qt_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace lintor::testing {

namespace {
constexpr int kPollMs = 5;
// 2000 polls 5 ms apart make about 10 seconds; after that the action is dropped without being run.
constexpr int kGiveUpPolls = 2000;

void Poll(std::function<void(QWidget*)> action, int left) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
        action(modal);
        return;
    }
    if (left > 0) QTimer::singleShot(kPollMs, [action = std::move(action), left] { Poll(action, left - 1); });
}
}  // namespace

void EnsureApplication() {
    if (QApplication::instance() != nullptr) return;
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "lintor_test";
    static char* argv[] = {name, nullptr};
    // Settings go to a folder of this process alone unless the test chose one:
    // test programs run side by side and must not share the user's settings.
    static QTemporaryDir configHome;
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") && configHome.isValid())
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    new QApplication(argc, argv);  // lives until the program ends
}

// Returns at once, so call it before the step that opens the window. The action runs at most once.
void OnNextModal(std::function<void(QWidget* modal)> action) {
    QTimer::singleShot(0, [action = std::move(action)] { Poll(action, kGiveUpPolls); });
}

void AnswerNextMessageBox(QString* title, QString* prompt) {
    OnNextModal([title, prompt](QWidget* box) {
        // Title and prompt are read before the click, which may close the box; both pointers must
        // stay valid until then.
        if (title != nullptr) *title = box->windowTitle();
        if (prompt != nullptr) *prompt = box->findChild<QLabel*>("prompt")->text();
        QTest::mouseClick(box->findChild<QPushButton*>("command1_1"), Qt::LeftButton);
    });
}

ScopedConfigFolder::ScopedConfigFolder()
    : hadValue_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), savedValue_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit());
}

ScopedConfigFolder::~ScopedConfigFolder() {
    if (hadValue_)
        qputenv("XDG_CONFIG_HOME", savedValue_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace lintor::testing
