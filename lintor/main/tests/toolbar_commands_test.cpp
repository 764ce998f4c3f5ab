// The toolbar's dispatcher, its toggle with the menu bar, the trace switch
// and the start of the analysis program, over the fake device link.
#include "lintor/main/toolbar_commands.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QSet>
#include <QSettings>
#include <QTextStream>

#include "common/button_caption.h"
#include "common/bgr_color.h"
#include "lintor/review/form_hand_held_tests.h"
#include "lintor/main/main_window_life.h"
#include "lintor/desktop/registry_settings.h"
#include "lintor/main/review_tests.h"
#include "lintor/main/tests/toolbar_fixture.h"
#include "lintor/desktop/user_settings.h"

namespace lintor {
namespace {

using toolbar_test::FakeLinkWindow;
using toolbar_test::WaitUntil;

// What a message box said, copied while it is open so that a test can compare it after the box has
// closed.
struct ShownBox {
    QString title, prompt;
};

// Answers the next message box with its only button and keeps what it said.
void AnswerNextBox(ShownBox* shown) {
    // The hook has to be set before the action that opens the box, because a modal box keeps the
    // caller waiting until it is answered. The pointed-to ShownBox must live until then.
    testing::OnNextModal([shown](QWidget* box) {
        shown->title = box->windowTitle();
        if (auto* prompt = box->findChild<QLabel*>("prompt")) shown->prompt = prompt->text();
        box->findChild<QPushButton*>("command1_0")->click();
    });
}

// An answer record that reports failure, with its other fields zero, for the fake link to send
// back.
ResultRecord Failed() {
    ResultRecord r{};
    r.PassA = PASS_FAILED;
    return r;
}

// Puts the toolbar's commands over the fake link with the file dialog replaced and a tester marked
// as connected, so a test begins where a trace may be started. Tests change chosen_ or the
// connection flag before clicking to reach the other paths.
class ToolbarCommandsTest : public FakeLinkWindow {
protected:
    void SetUp() override {
        FakeLinkWindow::SetUp();
        commands_ = window_->toolbarCommands;
        // Stands in for the file dialog. It reads chosen_ at the time of the click, so a test can
        // change the path later, and an empty path counts as a cancelled dialog.
        commands_->chooseTraceFile = [this](QString* path) {
            *path = chosen_;
            return !chosen_.isEmpty();
        };
        chosen_ = QDir(program_.filePath(kResultsFolder)).filePath("line.QDV");
        window_->State().SerialLinkOpen = true;  // a tester is connected
    }
    QPushButton* Button(int index) { return window_->toolbar.BtnEnh1[static_cast<std::size_t>(index)]; }
    // A file that cannot be opened gives a marker text, so that a missing file is not taken for an
    // empty one.
    QString Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
    }

    ToolbarCommands* commands_ = nullptr;
    QString chosen_;
};

TEST_F(ToolbarCommandsTest, TheDispatcherSendsEachIndexToItsCommand) {
    QStringList done;
    // Recorders replace the real commands, so the test sees only which one an index reaches.
    commands_->MnuNewClick = [&] { done << "New"; };
    commands_->MnuReviewClick = [&] { done << "Review"; };
    commands_->MnuPrintClick = [&] { done << "Print"; };
    std::vector<int> helpRefs;
    window_->openHelpRef = [&](int n) { helpRefs.push_back(n); };
    window_->show();
    struct Case {
        int index;
        const char* command;
    };
    for (const Case& c : {Case{kToolNew, "New"}, Case{kToolReview, "Review"}, Case{kToolPrint, "Print"}}) {
        done.clear();
        Button(c.index)->click();
        EXPECT_EQ(done, QStringList{c.command}) << c.index;
    }
    // The list was last cleared before the Print case, so it still holds that entry; exactly one
    // "Review" may follow it.
    window_->MnuReview->trigger();
    EXPECT_EQ(done, (QStringList{"Print", "Review"}));
    window_->toolbar.BtnEnh2->click();
    EXPECT_EQ(helpRefs, std::vector<int>{999});
    // Exit comes last because it closes the window the other steps need.
    commands_->BtnEnh1_Click(kToolExit);
    EXPECT_FALSE(window_->isVisible());
}

// The real review command behind both entries: live, one click opens the
// review dialog once; in review, one click resumes and opens nothing (a
// second call would open the dialog right after resuming).
TEST_F(ToolbarCommandsTest, TheReviewMenuAndButtonEachRunTheReviewCommandOnce) {
    const QString saved = QDir(program_.filePath(kResultsFolder)).filePath("20240131__09-05-03__555555.LNT");
    // The returned value is an error, so false means that the report was written.
    ASSERT_FALSE(report::WriteReport(saved.toStdString(), window_->Pages(), {2024, 1, 31, 9, 5, 3, 0}));
    window_->show();
    int dialogsOpened = 0;
    // A click that opens the dialog does not return until the dialog ends, but timers still fire
    // inside the dialog's own event loop. A repeating timer can therefore cancel each dialog and
    // count it, where a single hook would miss a second one.
    QTimer cancelDialogs;
    QObject::connect(&cancelDialogs, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<FormHandHeldTests*>(QApplication::activeModalWidget());
        // A dialog that was cancelled but is still being closed is hidden, so it is not counted
        // twice.
        if (dialog == nullptr || !dialog->isVisible()) return;
        ++dialogsOpened;
        dialog->Command2[kCancelButton]->click();
    });
    cancelDialogs.start(1);
    struct Entry {
        const char* name;
        std::function<void()> use;
    };
    const std::vector<Entry> entries{{"menu", [this] { window_->MnuReview->trigger(); }},
                                     {"toolbar button", [this] { Button(kToolReview)->click(); }}};
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        dialogsOpened = 0;
        entry.use();
        EXPECT_EQ(dialogsOpened, 1);
        EXPECT_FALSE(window_->Run().ReviewMode);

        // Loading a saved report brings the window into review, which the second use of the same
        // entry has to leave again.
        ASSERT_TRUE(window_->loadandshow(saved));
        dialogsOpened = 0;
        entry.use();
        EXPECT_FALSE(window_->Run().ReviewMode) << "resumed";
        EXPECT_EQ(dialogsOpened, 0);
        EXPECT_EQ(CaptionOf(Button(kToolReview)), kReviewButtonCaption);
    }
}

TEST_F(ToolbarCommandsTest, TheToggleSwapsStripAndMenusAndStoresTheChoice) {
    window_->show();
    // A known start with the strip shown, so that the first step has something to hide.
    commands_->ShowToolbar(true);
    struct Step {
        bool stripShown;
        const char* caption;
        const char* stored;
    };
    // Index 3 of the dispatcher, then the menu itself, then index 3 again.
    for (const Step& s : {Step{false, "  Toolbar Show", "0"}, Step{true, "  Toolbar Hide", "1"},
                          Step{false, "  Toolbar Show", "0"}}) {
        // The wanted state also picks the entry: the strip is hidden through the dispatcher and
        // brought back through the menu, which is visible while the strip is away.
        if (s.stripShown) window_->MnuTool->trigger();
        else commands_->BtnEnh1_Click(kToolToolbar);
        EXPECT_EQ(window_->toolbar.Picture1->isVisible(), s.stripShown);
        // Besides being hidden, the strip must give up its height.
        EXPECT_EQ(window_->toolbar.Picture1->height() > 0, s.stripShown);
        for (QAction* menu : window_->menuBar()->actions()) EXPECT_EQ(menu->isVisible(), !s.stripShown);
        EXPECT_EQ(window_->MnuTool->text(), s.caption);
        // The setting is read back at each step, so the choice is stored with the toggle and not
        // only when the program ends.
        EXPECT_EQ(UserSettings().value(kToolbarSettingKey).toString(), s.stored);
    }
}

TEST_F(ToolbarCommandsTest, TraceOnEmptiesTheFileAndTraceOffSavesIt) {
    // Whether the analyser button comes back after a trace depends on the path: the not-found
    // value leaves it disabled, a folder enables it.
    struct Case {
        QString analyserPath;
        bool analyserEnabledAfter;
    };
    for (const Case& c : {Case{kAnalyserNotFound, false}, Case{"/opt/kelmor", true}}) {
        // Empties the call log, so that the second case does not see the requests of the first.
        fake_.Reset();
        commands_->AnalyserPath = c.analyserPath;
        {
            // The inner block closes the file before the click, so the old text is on disk and an
            // empty reading afterwards shows that trace-on cleared it.
            QFile old(chosen_);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an older trace");
        }
        Button(kToolTrace)->click();
        EXPECT_TRUE(commands_->Tracing);
        EXPECT_EQ(commands_->TraceFile, chosen_);
        EXPECT_EQ(Read(chosen_), "");
        EXPECT_EQ(CaptionOf(Button(kToolTrace)), "Trace Off");
        EXPECT_FALSE(Button(kToolAnalyser)->isEnabled());
        EXPECT_EQ(fake_.Calls(), "TraceOn(\"" + chosen_.toStdString() + "\");");

        Button(kToolTrace)->click();
        EXPECT_FALSE(commands_->Tracing);
        EXPECT_EQ(CaptionOf(Button(kToolTrace)), "Trace On");
        EXPECT_EQ(Button(kToolAnalyser)->isEnabled(), c.analyserEnabledAfter);
        // The log grows over the whole case, so one TraceOn followed by one TraceOff is the
        // complete traffic.
        EXPECT_EQ(fake_.Calls(), "TraceOn(\"" + chosen_.toStdString() + "\");TraceOff;");
    }
    // A cancelled dialog changes nothing.
    fake_.Reset();
    // With an empty path the replaced dialog reports a cancel.
    chosen_.clear();
    Button(kToolTrace)->click();
    EXPECT_FALSE(commands_->Tracing);
    EXPECT_EQ(fake_.Calls(), "");
}

TEST_F(ToolbarCommandsTest, AFileThatCannotBeMadeIsAFileError) {
    commands_->AnalyserPath = "/opt/kelmor";
    // Enabled first, so that the disabled state checked below is the command's doing.
    window_->Run().toolbarEnabled[kToolAnalyser] = true;
    // The folder in this path does not exist, so creating the file fails with the system's "No
    // such file or directory", which ends the expected prompt.
    chosen_ = program_.filePath("no such folder/line.QDV");
    ShownBox shown;
    AnswerNextBox(&shown);
    Button(kToolTrace)->click();
    EXPECT_EQ(shown.title, "File Error");
    EXPECT_EQ(shown.prompt.toStdString(), "Error in Opening this File!, This File may be locked by another Application\n" +
                                              chosen_.toStdString() + ": No such file or directory");
    EXPECT_FALSE(commands_->Tracing);
    EXPECT_EQ(CaptionOf(Button(kToolTrace)), "Trace On");
    EXPECT_FALSE(Button(kToolAnalyser)->isEnabled()) << "until the next trace-off or run end";
    // The path is remembered as the last file even though it could not be opened.
    EXPECT_EQ(commands_->LastFile, chosen_);
    // The file is opened before the link is asked, so a failure there sends no TraceOn.
    EXPECT_EQ(fake_.Calls(), "");
}

TEST_F(ToolbarCommandsTest, AFailedTraceIsSwitchedOffAndSaidSo) {
    // The test needs an answer from the link and not only a logged request, so the link's thread
    // is started first.
    window_->StartTestThread();
    commands_->AnalyserPath = "/opt/kelmor";
    const ResultRecord failed = Failed();
    // The next trace-on request is answered with the failed record.
    fake_.Answer(DVLC_TRACE_ON, DVLC_TRACE_ON, 1, &failed);
    ShownBox shown;
    AnswerNextBox(&shown);
    Button(kToolTrace)->click();
    // The answer arrives after the click has returned, so the test waits until the hook has copied
    // a title.
    ASSERT_TRUE(WaitUntil([&] { return !shown.title.isEmpty(); }));
    EXPECT_EQ(shown.title, kTraceFailedTitle);
    EXPECT_FALSE(commands_->Tracing);
    EXPECT_EQ(CaptionOf(Button(kToolTrace)), "Trace On");
    EXPECT_TRUE(Button(kToolAnalyser)->isEnabled());
    EXPECT_FALSE(QFile::exists(chosen_)) << "an empty file is no trace";

    // A trace that started but could not be saved is said so with its file.
    fake_.Reset();
    // The reset has dropped the failing trace-on answer, so this trace starts and only its end
    // fails.
    window_->StartTestThread();
    fake_.Answer(DVLC_TRACE_OFF, DVLC_TRACE_OFF, 1, &failed);
    Button(kToolTrace)->click();
    ASSERT_TRUE(commands_->Tracing);
    // Cleared, because the title of the first box would end the next wait at once.
    shown = {};
    AnswerNextBox(&shown);
    Button(kToolTrace)->click();
    ASSERT_TRUE(WaitUntil([&] { return !shown.title.isEmpty(); }));
    EXPECT_TRUE(shown.prompt.endsWith(chosen_)) << shown.prompt.toStdString();
    EXPECT_FALSE(commands_->Tracing);
}

// Without a tester there is nothing to record: no dialog, no file, no
// request, and the button does not claim a trace.
TEST_F(ToolbarCommandsTest, TraceOnWithoutATesterIsRefusedWithAMessage) {
    window_->State().SerialLinkOpen = false;
    bool asked = false;
    // The assignment yields true, so if this were called it would act as an accepted dialog and
    // also leave a mark.
    commands_->chooseTraceFile = [&](QString*) { return asked = true; };
    ShownBox shown;
    AnswerNextBox(&shown);
    Button(kToolTrace)->click();
    // Needs no wait: the refusal is shown during the click itself, without asking the link.
    EXPECT_EQ(shown.title, kTraceFailedTitle);
    EXPECT_TRUE(shown.prompt.startsWith("No tester is connected")) << shown.prompt.toStdString();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(commands_->Tracing);
    EXPECT_EQ(CaptionOf(Button(kToolTrace)), "Trace On");
    EXPECT_FALSE(QFile::exists(chosen_));
    EXPECT_EQ(fake_.Calls(), "");
}

TEST_F(ToolbarCommandsTest, TheTraceButtonBlinksWhileTracing) {
    auto* life = new MainWindowLife(*window_, program_.path(), {program_.filePath("desk"), program_.filePath("apps")});
    QSet<QString> faces;
    // Connected after the window's own tick, so each sample follows one.
    QObject::connect(&life->Timer4, &QTimer::timeout, window_.get(),
            [&] { faces << Button(kToolTrace)->palette().color(QPalette::Button).name(); });
    // Runs the blink timer for a while and returns the button colours seen after its ticks. The
    // set is cleared first, so each call reports only its own stretch.
    auto facesSeen = [&] {
        faces.clear();
        life->Timer4.start();
        // Two colours are the most expected, so the condition for more than two normally never
        // holds and the wait lasts to its limit, collecting everything. A third colour ends it
        // early and fails the comparison.
        WaitUntil([&] { return faces.size() > 2; }, 200);
        life->Timer4.stop();
        return faces;
    };
    Button(kToolTrace)->click();
    EXPECT_EQ(facesSeen(), (QSet<QString>{"#ffffff", BgrColor(0xFFFF00).name()}));
    Button(kToolTrace)->click();
    // White alone shows that the blinking has stopped and that its second colour is not left on
    // the button.
    EXPECT_EQ(facesSeen(), QSet<QString>{"#ffffff"});
}

// A running trace is saved before the link ends: TraceOff comes first.
class TraceAtSessionEnd : public ToolbarCommandsTest {
protected:
    // Leaves each test with the link's thread running and a trace under way, so that ending the
    // session has something to save.
    void SetUp() override {
        ToolbarCommandsTest::SetUp();
        life_ = new MainWindowLife(*window_, program_.path(), {program_.filePath("desk"), program_.filePath("apps")});
        life_->holdScreenSaver = false;
        // Replaced by nothing, because no one would answer a hardware selection opened during the
        // test.
        life_->showHardwareSelection = [](QWidget*) {};
        window_->StartTestThread();
        window_->show();
        Button(kToolTrace)->click();
        ASSERT_TRUE(commands_->Tracing);
    }
    void ExpectTraceSavedBeforeTheLinkEnded() {
        // The session ends after the call that asks for it has returned, so the order can be
        // judged only once EndTestThread is in the log.
        ASSERT_TRUE(WaitUntil([&] { return fake_.Calls().find("EndTestThread") != std::string::npos; }));
        const std::string calls = fake_.Calls();
        EXPECT_LT(calls.find("TraceOn"), calls.find("TraceOff;")) << calls;
        // find gives the largest possible position for a missing text, so a log without TraceOff
        // fails here although it passes the comparison above.
        EXPECT_LT(calls.find("TraceOff;"), calls.find("EndTestThread")) << calls;
        EXPECT_FALSE(commands_->Tracing);
    }
    MainWindowLife* life_ = nullptr;
};

TEST_F(TraceAtSessionEnd, New) {
    life_->StartNewSession();
    ExpectTraceSavedBeforeTheLinkEnded();
}

// Closing the window must take the same order as a new session does.
TEST_F(TraceAtSessionEnd, Unload) {
    window_->close();
    ExpectTraceSavedBeforeTheLinkEnded();
}

class AnalyserStart : public ToolbarCommandsTest {
protected:
    void SetUp() override {
        ToolbarCommandsTest::SetUp();
        // A stand-in for the analysis program that writes down its arguments.
        const QString folder = QDir(analyser_.path()).filePath("Tracova(Quadrel)");
        ASSERT_TRUE(QDir().mkpath(folder));
        program_file_ = QDir(folder).filePath("Dravikmdi");
        QFile stub(program_file_);
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // The script writes the number of arguments and then each one in brackets, so one empty
        // argument gives "1" and "[]" while none would give "0". It writes to a temporary name and
        // renames at the end, so a reader waiting for the file never finds it half written.
        stub.write("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$0.args.tmp\"\n"
                   "mv \"$0.args.tmp\" \"$0.args\"\n");
        stub.close();
        // Without the execute permission the system would refuse to start the script.
        stub.setPermissions(stub.permissions() | QFile::ExeOwner);
        // Only the outer folder is set; the command itself adds the subfolder and the program's
        // name, as the logged path in the test shows.
        commands_->AnalyserPath = analyser_.path();
    }
    QString StartAndReadArguments() {
        // The record of an earlier start would otherwise satisfy the wait at once.
        QFile::remove(program_file_ + ".args");
        commands_->BtnEnh1_Click(kToolAnalyser);
        // The program runs as a process of its own, so its record appears some time after the
        // command has returned.
        if (!WaitUntil([&] { return QFile::exists(program_file_ + ".args"); })) return "<not started>";
        return Read(program_file_ + ".args");
    }
    QTemporaryDir analyser_;
    QString program_file_;
};

TEST_F(AnalyserStart, StartedWithTheTraceFileAsItsOnlyArgument) {
    EXPECT_EQ(StartAndReadArguments(), "1\n[]\n") << "empty before any trace";
    EXPECT_EQ(fake_.Calls(), "DVLTRACE(\"about to launch Tracova\");DVLTRACE(\"shellex( \"" +
                                 program_file_.toStdString() + "\", 1, \"\", )\");");
    // One trace on and off leaves its path behind as the argument for the next start.
    Button(kToolTrace)->click();
    Button(kToolTrace)->click();
    EXPECT_EQ(StartAndReadArguments(), "1\n[" + chosen_ + "]\n");
}

TEST(SaveTraceDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    // This test has no window fixture, so it prepares the user's folders and the application
    // itself.
    toolbar_test::UserHome();
    testing::EnsureApplication();
    QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkpath(kResultsFolder));
    const QString existing = QDir(program.filePath(kResultsFolder)).filePath("kept.QDV");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a trace the user keeps");
    file.close();
    // Refusing comes first, while the file is still the one the user keeps.
    for (bool replace : {false, true}) {
        bool asked = false;
        testing::OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The hook for the question is set before the dialog is accepted, because accepting
            // opens the question and does not return until it is answered.
            testing::OnNextModal([&](QWidget* question) {
                // If no question came, the next modal window could be the file dialog again, which
                // must not count as having asked.
                asked = question != dialog;
                auto* box = qobject_cast<QMessageBox*>(question);
                if (box != nullptr) box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
                // After No the file dialog stays open for another name. The queued reject closes
                // it once the question is gone, so SaveTraceDialog can return false.
                if (!replace) QTimer::singleShot(0, dialog, &QDialog::reject);
            });
            dialog->selectFile("kept.QDV");
            // QFileDialog keeps its accept protected, so it is called through the public one of
            // QDialog; being virtual, it still runs the file dialog's own check for an existing
            // file.
            static_cast<QDialog*>(dialog)->accept();
        });
        QString chosen;
        EXPECT_EQ(SaveTraceDialog(nullptr, program.path(), &chosen), replace);
        EXPECT_TRUE(asked);
        if (replace) {
            EXPECT_EQ(chosen, existing);
        }
    }
}

}  // namespace
}  // namespace lintor
