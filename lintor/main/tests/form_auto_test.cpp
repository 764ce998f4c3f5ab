#include "lintor/windows/form_auto.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "lintor/runs/auto_patterns.h"
#include "lintor/main/form_auto_context.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/desktop/user_settings.h"
#include "common/text_input.h"
#include "platform/replace_file.h"
#include "testing/files/file_size_limit.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;
using patterns::PatternEntry;

// A file that cannot be read gives the same empty string as an empty file, so a test that expects
// emptiness has to check existence as well.
std::string Slurp(const fs::path& p) { return ReadFileBytes(p.string()).value_or(""); }

// The dialog over plain page models, a program folder of its own and a
// stand-alone title label.
class AutoDialog : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // Process id and test name together keep suites that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("form_auto_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed skips TearDown, and a later process may get the same id, so
        // leftovers go first.
        fs::remove_all(dir);
        fs::create_directories(dir / "dat");
        // Starts hidden, so a test that finds the frame visible knows that the dialog showed it.
        run.statusFrameVisible[kTitleFrame] = false;
        context.programDir = dir.string();
        context.pages = &pages;
        context.run = &run;
        context.titleLabel = &title;
        // Counts the rounds of changes and runs each at once. A whole pattern should arrive as one
        // round, which RunAppliesThePattern checks with a count of 1.
        context.whileChoicesChange = [this](const std::function<void()>& apply) {
            ++choiceChanges;
            apply();
        };
        // Reads woidAnswer when called, not when installed, so one open dialog can be given a
        // different answer each time. An empty optional stands for a cancelled question.
        context.askWoid = [this]() -> std::optional<QString> {
            ++woidQuestions;
            return woidAnswer;
        };
    }
    void TearDown() override { fs::remove_all(dir); }

    // ASSERT in a helper leaves only the helper; the test itself goes on after a failed write.
    // Both writers return something that is true on failure.
    void WriteIndex(const std::vector<PatternEntry>& entries) {
        ASSERT_FALSE(patterns::WriteIndex(Index(), entries));
    }
    // The name is joined to dat unchecked, so "../Auto0002.dat" lands one folder higher, which one
    // test relies on.
    void WritePattern(const std::string& name, const std::string& bytes) {
        ASSERT_FALSE(platform::ReplaceFile((dir / "dat" / name).string(), bytes));
    }
    std::string Index() const { return (dir / "dat" / patterns::kIndexFileName).string(); }
    // The real popup would wait for a user, so it is replaced by one that counts and returns
    // menuChoice as it stands at the click. Tests may therefore set menuChoice after Open.
    std::unique_ptr<FormAuto> Open() {
        auto form = std::make_unique<FormAuto>(context);
        form->popupMenu = [this](const QPoint&) {
            ++menusShown;
            return menuChoice;
        };
        form->show();
        return form;
    }
    // Rows count from 1 here, as SelectedPattern does, while the grid counts from 0: row 1 is item
    // 0. The click goes to the viewport because visualItemRect gives viewport coordinates.
    static void RightClickRow(FormAuto& form, int row) {
        QTableWidget* grid = form.vbalGrid1;
        const QPoint at = grid->visualItemRect(grid->item(row - 1, kTestNameColumn)).center();
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, at);
    }
    // QIcon has no equality operator. Copies of one icon share a cache key, so equal keys mean the
    // same icon.
    static qint64 IconKey(FormAuto& form, int row) {
        return form.vbalGrid1->item(row - 1, kProtectColumn)->icon().cacheKey();
    }

    // Members are built before SetUp runs, so the call there would come too late for the title
    // label: a widget needs an existing QApplication. The comma operator drops the call's result
    // and stores true.
    bool app = (testing::EnsureApplication(), true);  // before any widget member
    fs::path dir;
    // Declaration order matters from here on, because members are built in that order: dll takes
    // binding, handler takes state, dll and pages, and run takes state, pages and handler.
    DevLinkBinding binding{"/nonexistent/libdevlink.so"};
    Test_Dll dll{binding};
    LintorState state;
    report::ReportPages pages;
    MessageHandler handler{state, dll, pages};
    RunControl run{state, pages, handler};
    QLabel title;
    AutoTestContext context;
    int choiceChanges = 0;
    int woidQuestions = 0;
    std::optional<QString> woidAnswer;
    int menusShown = 0;
    int menuChoice = 0;
};

// The third field sets the two entries apart. With "*#" the row gets the protected icon, refuses
// renaming and deleting, and asks for the WOID; kPlain leaves it empty and does none of this.
const PatternEntry kProtectedWoid{"Works order line", "1/2/26 09:00", "*#", "Auto0001.dat"};
const PatternEntry kPlain{"Office ISDN", "1/2/26 09:05", "", "Auto0002.dat"};

TEST_F(AutoDialog, ListsTheIndexWithIconsAndHiddenColumns) {
    WriteIndex({kProtectedWoid, kPlain});
    auto form = Open();
    QTableWidget* grid = form->vbalGrid1;
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(kTestNameColumn)->text(), "Test Title");
    EXPECT_EQ(grid->horizontalHeaderItem(kDateTimeColumn)->text(), "Created");
    EXPECT_TRUE(grid->isColumnHidden(kIdColumn));
    EXPECT_TRUE(grid->isColumnHidden(kFileNameColumn));
    EXPECT_GT(grid->columnWidth(kTestNameColumn), grid->columnWidth(kDateTimeColumn));
    EXPECT_EQ(IconKey(*form, 1), form->ilsIcons[kProtectedIcon].cacheKey());
    EXPECT_EQ(IconKey(*form, 2), form->ilsIcons[kEditableIcon].cacheKey());
    // The first row is selected on opening, which is why both run buttons are enabled without a
    // click.
    EXPECT_EQ(form->SelectedPattern, 1);
    EXPECT_TRUE(form->BtnEnh2->isEnabled());
    EXPECT_TRUE(form->command5->isEnabled());
    EXPECT_EQ(form->BtnEnh1->toolTip(), "Exit Auto Test without application of a Test Pattern");
    EXPECT_EQ(form->BtnEnh2->toolTip(), "Apply this Test Pattern and return to Test screen");
    EXPECT_EQ(form->Command4->toolTip(), "Create a New test pattern using the current test pages");
    EXPECT_EQ(form->Entries(), (std::vector<PatternEntry>{kProtectedWoid, kPlain}));

    // Open has replaced the popup, so the real menu is built directly to see its texts and their
    // order.
    QMenu* menu = FormAuto::BuildPatternMenu(form.get());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Rename Selected Test");
    EXPECT_EQ(menu->actions()[1]->text(), "Delete Selected Test");
}

TEST_F(AutoDialog, WithoutAnIndexTheListIsEmptyAndApplyDoesNothing) {
    auto form = Open();
    EXPECT_EQ(form->vbalGrid1->rowCount(), 0);
    EXPECT_FALSE(form->BtnEnh2->isEnabled());
    EXPECT_FALSE(form->command5->isEnabled());
    // A disabled button ignores clicks, so it is enabled by hand to reach the handler, which must
    // cope with an empty list by itself.
    form->BtnEnh2->setEnabled(true);  // even when pressed
    QTest::mouseClick(form->BtnEnh2, Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(choiceChanges, 0);
}

TEST_F(AutoDialog, NewPatternsTakeTheLowestFreeNumberAndAreTitledInPlace) {
    // Numbers 1, 2 and 4 are taken: "auto0004.dat" counts despite its small letter, while
    // "Mine0003.dat" does not count. The first new pattern thus gets 3 and the second, with 1 to 4
    // used up, gets 5.
    WriteIndex({{"a", "d", "", "Auto0001.dat"}, {"b", "d", "", "Auto0002.dat"}, {"c", "d", "", "auto0004.dat"},
                {"d", "d", "", "Mine0003.dat"}});
    // Choices other than the defaults make the saved file differ from one composed from untouched
    // pages.
    pages.services.tele[3].checked = true;
    pages.bert.combos[1].selected = 2;
    auto form = Open();
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    ASSERT_EQ(form->vbalGrid1->rowCount(), 5);
    EXPECT_EQ(form->SelectedPattern, 5);
    EXPECT_EQ(Slurp(dir / "dat" / "Auto0003.dat"), patterns::ComposePatternFile(pages));
    EXPECT_EQ(IconKey(*form, 5), form->ilsIcons[kEditableIcon].cacheKey());

    // The editor opens on "{New Test}", all of it selected; each key reaches the grid.
    ASSERT_TRUE(form->TxtEdit->isVisible());
    EXPECT_EQ(form->TxtEdit->selectedText(), "{New Test}");
    // The whole placeholder is selected, so the first key replaces it instead of adding to it.
    QTest::keyClicks(form->TxtEdit, "Line 7");
    EXPECT_EQ(form->vbalGrid1->item(4, kTestNameColumn)->text(), "Line 7");
    // Escape must end only the editor. The dialog stays open, and the title is not rolled back,
    // since each key has already reached the grid.
    QTest::keyClick(form->TxtEdit, Qt::Key_Escape);  // keeps the typed title
    EXPECT_FALSE(form->TxtEdit->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->vbalGrid1->item(4, kTestNameColumn)->text(), "Line 7");

    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QTest::keyClick(form->TxtEdit, Qt::Key_Return);
    EXPECT_EQ(form->Entries().back().fileName, "Auto0005.dat");
    EXPECT_EQ(form->Entries().back().testName, "{New Test}");
    EXPECT_TRUE(fs::exists(dir / "dat" / "Auto0005.dat"));
}

// Closing happens while the cell editor is still open, so the typed title has to reach the index
// without Return or Escape. The frame starts visible so that hiding it can be seen.
TEST_F(AutoDialog, TheCloseBoxKeepsARenameAndHidesTheTitleFrame) {
    WriteIndex({kPlain, kProtectedWoid});
    run.statusFrameVisible[kTitleFrame] = true;
    auto form = Open();
    menuChoice = kRenameCommand;
    RightClickRow(*form, 1);
    EXPECT_EQ(menusShown, 1);
    ASSERT_TRUE(form->TxtEdit->isVisible());
    QTest::keyClicks(form->TxtEdit, "Renamed");
    form->close();
    EXPECT_FALSE(run.statusFrameVisible[kTitleFrame]);
    patterns::IndexRead read = patterns::ReadIndex(Index());
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].testName, "Renamed");
    EXPECT_EQ(read.entries[1], kProtectedWoid);
}

TEST_F(AutoDialog, AProtectedPatternCannotBeRenamedOrDeletedAndAsksTheWoid) {
    WriteIndex({kProtectedWoid});
    WritePattern(kProtectedWoid.fileName, patterns::ComposePatternFile(report::ReportPages{}));
    auto form = Open();
    menuChoice = kDeleteCommand;
    RightClickRow(*form, 1);
    EXPECT_EQ(menusShown, 0);
    // Goes past the missing menu straight to the editor, which must refuse a protected row on its
    // own.
    form->BeginCellEdit(1, kTestNameColumn);
    EXPECT_FALSE(form->TxtEdit->isVisible());

    struct Case {
        std::optional<QString> answer;
        QString title;
    };
    // Blanks around an answer are trimmed, so "  4711 " gives 4711. An answer of blanks only and a
    // cancelled question both leave the title as it was, and the frame is shown in all three
    // cases.
    for (const Case& c : {Case{QString("  4711 "), "** Works Manager WOID = 4711 **"},
                          Case{QString("   "), "Works order line"}, Case{std::nullopt, "Works order line"}}) {
        woidAnswer = c.answer;
        run.statusFrameVisible[kTitleFrame] = false;
        title.setText("Works order line");  // as Apply does before applying
        // Called directly instead of through a button, so the dialog stays open and one form
        // serves all the cases.
        form->ApplyTestPattern();
        EXPECT_EQ(title.text(), c.title);
        EXPECT_TRUE(run.statusFrameVisible[kTitleFrame]);
    }
    EXPECT_EQ(woidQuestions, 3);
    // woidAnswer is still empty from the last case, so this also shows that a cancelled question
    // does not stop the run.
    QTest::mouseClick(form->command5, Qt::LeftButton);
    EXPECT_TRUE(run.AutoTest);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(patterns::ReadIndex(Index()).entries, std::vector<PatternEntry>{kProtectedWoid});
}

TEST_F(AutoDialog, TheWoidIsAskedInAnInputBox) {
    WriteIndex({kProtectedWoid});
    WritePattern(kProtectedWoid.fileName, patterns::ComposePatternFile(report::ReportPages{}));
    context.askWoid = nullptr;  // the dialog's own question
    auto form = Open();
    QString boxTitle, label;
    // Registered before the click, because the click does not return until the input box has been
    // closed.
    testing::OnNextModal([&](QWidget* box) {
        boxTitle = box->windowTitle();
        label = box->findChild<QLabel*>()->text();
        box->findChild<QLineEdit*>()->setText("0815");
        static_cast<QDialog*>(box)->accept();
    });
    QTest::mouseClick(form->BtnEnh2, Qt::LeftButton);
    EXPECT_EQ(boxTitle, kWoidTitle);
    EXPECT_EQ(label, kWoidPrompt);
    EXPECT_EQ(title.text(), "** Works Manager WOID = 0815 **");
}

TEST_F(AutoDialog, ADeletedNumberIsUsedAgainAndItsFileReplaced) {
    // The list uses numbers 2 and 1. Deleting row 1 frees number 2, which is then the lowest free
    // one, although its file is still on disk: the index decides, not the folder.
    WriteIndex({kPlain, {"second", "d", "", "Auto0001.dat"}});
    WritePattern("Auto0002.dat", "old pattern\r\n");
    auto form = Open();
    menuChoice = kDeleteCommand;
    RightClickRow(*form, 1);
    ASSERT_EQ(form->vbalGrid1->rowCount(), 1);
    EXPECT_EQ(form->SelectedPattern, 1);
    EXPECT_EQ(Slurp(dir / "dat" / "Auto0002.dat"), "old pattern\r\n");  // deleting keeps the file
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    EXPECT_EQ(form->Entries().back().fileName, "Auto0002.dat");
    EXPECT_EQ(Slurp(dir / "dat" / "Auto0002.dat"), patterns::ComposePatternFile(pages));
}

// Saving an empty list must leave an index of zero bytes, not remove the file or keep the deleted
// entry.
TEST_F(AutoDialog, DeletingTheLastPatternEmptiesTheIndex) {
    WriteIndex({kPlain});
    auto form = Open();
    menuChoice = kDeleteCommand;
    RightClickRow(*form, 1);
    EXPECT_EQ(form->SelectedPattern, 0);
    EXPECT_FALSE(form->BtnEnh2->isEnabled());
    QTest::mouseClick(form->BtnEnh1, Qt::LeftButton);
    EXPECT_TRUE(fs::exists(Index()));
    EXPECT_EQ(fs::file_size(Index()), 0u);
}

TEST_F(AutoDialog, RunAppliesThePatternAndSetsAutoTest) {
    report::ReportPages chosen;
    chosen.services.supplementary[5].checked = true;
    chosen.bert.combos[0].selected = 2;
    WriteIndex({kPlain});
    WritePattern(kPlain.fileName, patterns::ComposePatternFile(chosen));
    auto form = Open();
    QTableWidget* grid = form->vbalGrid1;
    const QPoint row = grid->visualItemRect(grid->item(0, 1)).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, row);  // a double click's first press
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(run.AutoTest);
    EXPECT_EQ(title.text(), "Office ISDN");
    EXPECT_TRUE(run.statusFrameVisible[kTitleFrame]);
    EXPECT_EQ(pages.services, chosen.services);
    EXPECT_EQ(pages.bert.combos[0].selected, 2);
    EXPECT_EQ(choiceChanges, 1);
}

TEST_F(AutoDialog, APatternNotAppliedWholeIsReportedHidesTheTitleAndRunsNothing) {
    std::string bad = patterns::ComposePatternFile(report::ReportPages{});
    // Both texts have 14 characters, so nothing else in the file moves. If the text were not
    // found, replace would throw and the test would fail instead of using an intact pattern.
    bad.replace(bad.find("Bearer, Speech"), 14, "Bearer, Sp33ch");
    report::ReportPages ticked;
    ticked.services.bearer[2].checked = true;
    const std::string good = patterns::ComposePatternFile(ticked);
    struct Case {
        std::string fileName;
        std::string bytes;  // empty: no file
        const char* why;
    };
    const std::vector<Case> cases{
        {"Auto0002.dat", bad, "\"Bearer\" cannot be \"Sp33ch\""},
        {"Auto0002.dat", good.substr(0, good.find("User Bit")), "ends before the user bit pattern"},
        {"Auto0002.dat", "", "No such file"},
        {"../Auto0002.dat", "", "not one of the pattern folder"},
    };
    for (const Case& c : cases) {
        PatternEntry entry = kPlain;
        entry.fileName = c.fileName;
        WriteIndex({entry});
        // The cases share one folder, so the file of the case before must go, or the "No such
        // file" case would find it.
        fs::remove(dir / "dat" / "Auto0002.dat");
        if (!c.bytes.empty()) WritePattern("Auto0002.dat", c.bytes);
        // A file one folder up that the name would reach.
        WritePattern("../Auto0002.dat", good);
        // These values differ from what the files hold, so each one shows whether its part was
        // applied. The damaged "Bearer" line stops after the combo has become 0; the cut file also
        // gets as far as ticking bearer 2; without a usable file the combo stays 1.
        pages.bert.combos[1].selected = 1;
        pages.services.bearer[2].checked = false;
        run.statusFrameVisible[kTitleFrame] = true;
        run.AutoTest = false;
        auto form = Open();
        QString box, prompt;
        testing::AnswerNextMessageBox(&box, &prompt);
        QTest::mouseClick(form->command5, Qt::LeftButton);
        EXPECT_NE(prompt.toStdString().find(c.why), std::string::npos) << prompt.toStdString();
        EXPECT_FALSE(run.AutoTest) << c.why;
        EXPECT_FALSE(run.statusFrameVisible[kTitleFrame]) << c.why;
        EXPECT_FALSE(form->isVisible());
        // Values before the fault are applied; nothing after it.
        EXPECT_EQ(pages.bert.combos[1].selected, c.bytes.empty() ? 1 : 0) << c.why;
        EXPECT_EQ(pages.services.bearer[2].checked, c.bytes == good.substr(0, good.find("User Bit"))) << c.why;
    }
}

TEST_F(AutoDialog, AFailedIndexWriteIsReportedAndLeavesTheOldIndex) {
    WriteIndex({kPlain});
    const std::string before = Slurp(Index());
    auto form = Open();
    // Thirty more entries make the new index far larger than the old one plus 100 bytes. Their
    // pattern files are written before the limit applies, so only the index write can fail.
    for (int i = 0; i < 30; ++i) {
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        QTest::keyClick(form->TxtEdit, Qt::Key_Return);
    }
    QString prompt;
    {
        // The inner block ends the limit right after the exit click, before the results are
        // checked.
        testing_files::FileSizeLimit limit(before.size() + 100);
        testing::AnswerNextMessageBox(nullptr, &prompt);
        QTest::mouseClick(form->BtnEnh1, Qt::LeftButton);
    }
    EXPECT_NE(prompt.indexOf("could not be saved"), -1) << prompt.toStdString();
    EXPECT_EQ(Slurp(Index()), before);
}

TEST_F(AutoDialog, AnUnreadableIndexIsNeverReplaced) {
    fs::create_directories(Index());  // a folder stands where the index should be
    fs::create_directories(dir / "dat" / "Auto0001.dat");
    QString prompt;
    // Set before Open, since the message already appears while the dialog is being opened.
    testing::AnswerNextMessageBox(nullptr, &prompt);
    auto form = Open();
    EXPECT_NE(prompt.indexOf("cannot be read"), -1) << prompt.toStdString();
    // A pattern file that cannot be written: the row stays, the user is told.
    testing::AnswerNextMessageBox(nullptr, &prompt);
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    EXPECT_NE(prompt.indexOf("could not be saved as"), -1) << prompt.toStdString();
    EXPECT_EQ(form->vbalGrid1->rowCount(), 1);
    // Leaving must not write the one new row over an index that could not be read, as the entries
    // in it would be lost.
    QTest::mouseClick(form->BtnEnh1, Qt::LeftButton);
    EXPECT_TRUE(fs::is_directory(Index()));
}

TEST_F(AutoDialog, InTheMainWindowAPatternReachesThePagesTheTitleStripAndTheSettings) {
    report::ReportPages chosen;
    chosen.services.supplementary[3].checked = true;
    chosen.bert.combos[kBertChannelCombo].selected = 2;
    chosen.bert.combos[kBertTimeCombo].selected = 3;
    // 75 seconds are 1 minute 15, so slider and text agree; the settings keep the slider's number.
    chosen.bert.userTimeSlider = 75;
    chosen.bert.userTime = "01:15";
    chosen.bert.destination = "User = 0800 1";
    WriteIndex({kPlain});
    WritePattern(kPlain.fileName, patterns::ComposePatternFile(chosen));
    MdiFormLintor window(dll);
    window.SetProgramDir(QString::fromStdString(dir.string()));
    window.show();
    AutoTestContext wired = AutoTestContextOf(window);
    bool readyWhileApplied = true;
    // The window's own hook is copied before it is wrapped. Calling wired.whileChoicesChange from
    // inside the wrapper would call the wrapper itself without end.
    auto inner = wired.whileChoicesChange;
    wired.whileChoicesChange = [&](const std::function<void()>& apply) {
        inner([&] {
            // Read inside the window's hook, just before the changes. It starts as true, so the
            // check for false also fails if the hook is never called.
            readyWhileApplied = window.FormBert->BertPageReady;
            apply();
        });
    };
    // Declared after its parent window and so destroyed first, which takes it off the parent's
    // child list before the window deletes its children.
    FormAuto form(wired, &window);
    QTest::mouseClick(form.BtnEnh2, Qt::LeftButton);

    EXPECT_EQ(window.statusStrip.Label1[0]->text(), "Office ISDN");
    EXPECT_TRUE(window.statusStrip.Frame2[kTitleFrame]->isVisibleTo(&window));
    EXPECT_FALSE(readyWhileApplied);
    EXPECT_TRUE(window.FormBert->BertPageReady);
    EXPECT_EQ(window.FormBert->BertCombo[kBertChannelCombo]->currentIndex(), 2);
    EXPECT_EQ(window.FormBert->UserT->text(), "01:15");
    EXPECT_EQ(window.FormBert->Text1->text(), "User = 0800 1");  // not refilled for the new channel
    // One array holds the boxes of all services: bearer services, then teleservices, then
    // supplementary ones, so supplementary 3 comes after both counts.
    EXPECT_TRUE(window.FormServices->boxes[kBearerServiceCount + kTeleserviceCount + 3]->isChecked());
    // This button only applies the pattern; starting the run is left to command5.
    EXPECT_FALSE(window.Run().AutoTest);
    auto settings = UserSettings();
    EXPECT_EQ(settings.value(QString(kParametersSection) + "/" + kBertComboKey + "1").toInt(), 2);
    EXPECT_EQ(settings.value(QString(kParametersSection) + "/" + kBertUserTimeKey).toInt(), 75);
}

}  // namespace
}  // namespace lintor
