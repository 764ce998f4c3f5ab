// Review mode and the review dialog on the main window, over the fake
// device link that answers from its own thread.
#include "lintor/main/review_tests.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "common/button_caption.h"
#include "common/bgr_color.h"
#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "lintor/main/connection_sequence.h"
#include "lintor/main/page_runs.h"
#include "lintor/runs/bert_run.h"
#include "lintor/runs/cut_short.h"
#include "lintor/windows/cell_look.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/runs/session_questions.h"
#include "lintor/desktop/user_settings.h"
#include "testing/fake_devlink/conversion_records.h"
#include "lintor/pages/report.h"
#include "lintor/pages/report_dialogs.h"
#include "testing/fake_devlink/fake_devlink.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

// SetUp puts this text into the message table under kMessageTestRunning, so a test can tell that
// box from others by its wording, without the real table.
constexpr const char* kTestRunningPrompt = "A test is running.";

// What a result cell shows: its text, its face and its tool tip.
struct CellShown {
    // Equality is member by member, so two cells are equal when text, colour and tip all agree. A
    // cell without a painted face carries an invalid QColor, which equals another invalid one but
    // no real colour.
    QString text;
    QColor face;
    QString toolTip;
    bool operator==(const CellShown&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CellShown. Without it a failed comparison prints raw bytes.
void PrintTo(const CellShown& c, std::ostream* os) {
    *os << '"' << c.text.toStdString() << "\" on " << c.face.name().toStdString() << ", tip \""
        << c.toolTip.toStdString() << '"';
}
// The palette holds a window colour even when the label doesn't paint it. The colour is therefore
// read only while autoFillBackground is on; otherwise the face is left invalid.
CellShown Shown(QLabel* cell) {
    const QColor face = cell->autoFillBackground() ? cell->palette().color(QPalette::Window) : QColor();
    return {cell->text(), face, cell->toolTip()};
}
// Taking the array size as a parameter lets any row of ClickLabel cells be captured in one call.
// The inner call picks the QLabel overload above, and the order of the cells is kept so results
// can be compared by index.
template <std::size_t N>
std::vector<CellShown> Shown(const std::array<ClickLabel*, N>& cells) {
    std::vector<CellShown> shown;
    for (ClickLabel* cell : cells) shown.push_back(Shown(cell));
    return shown;
}

// Each test gets a fresh window over a fresh results folder. The fake device link is scripted
// through function pointers before the window acts, and its call log is read afterwards to see
// what the window sent.
class Review : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // The scale is static state shared by the whole process, so TearDown has to set it back to
        // 1 or later tests would run on the shortened times.
        GuiTime::SetScale(0.01);
        // The process id keeps test programs running side by side apart. Tests within one process
        // reuse the same name, which is why the folder is removed before it is created.
        dir_ = fs::temp_directory_path() / ("lintor_review_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / kResultsFolder);
        // dlopen on a library that is already loaded returns the same image with a higher
        // reference count. The functions looked up here thus script and read the same fake that
        // the window reaches through binding_.
        handle_ = ::dlopen(FAKE_DEVLINK, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr);
        reset_ = reinterpret_cast<FakeDevlink_ResetFn>(::dlsym(handle_, "FakeDevlink_Reset"));
        answer_ = reinterpret_cast<FakeDevlink_AnswerFn>(::dlsym(handle_, "FakeDevlink_Answer"));
        once_ = reinterpret_cast<FakeDevlink_AnswerOnceFn>(::dlsym(handle_, "FakeDevlink_AnswerOnce"));
        calls_ = reinterpret_cast<FakeDevlink_CallsFn>(::dlsym(handle_, "FakeDevlink_Calls"));
        // Answers and calls left by an earlier test would otherwise leak into this one. This has
        // to come before the window is built, so that what the window sends lands in an empty log.
        reset_();
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->SetProgramDir(QString::fromStdString(dir_.string()));
        MessageTable table;
        table.Prompts[kMessageTestRunning] = kTestRunningPrompt;
        window_->SetMessageTable(table);
        window_->StartTestThread();
    }
    void TearDown() override {
        // The fake is reset first, so no scripted answers remain while the window goes away. The
        // window is destroyed before the library handle is closed and before its folder is
        // deleted.
        reset_();
        window_.reset();
        ::dlclose(handle_);
        fs::remove_all(dir_);
        GuiTime::SetScale(1);
    }
    // The log comes back as one text of calls, each with its arguments in brackets, so tests
    // search it for pieces such as ClearTR( or Break;. The buffer is turned into a string up to
    // its terminating zero.
    std::string Calls() {
        char buf[4096];
        calls_(buf, sizeof buf);
        return buf;
    }
    // Live results as a run leaves them (untested cells included).
    report::ReportPages LivePages() {
        // The base is a copy of what the window holds now, with a few fields set on top. A test
        // that must compare the complete live state therefore keeps its own copy from before the
        // review began.
        report::ReportPages p = window_->Pages();
        p.line.b1Number = "0891111111";
        p.line.b2Number = "0892222222";
        p.line.connectionPoint = 3;
        p.line.layer1 = {report::CellState::Pass, ""};
        // The failed cell carries its error text plus the help suffix, so a comparison after
        // Resume also covers the message and not just the pass or fail state.
        p.line.layer2 = {report::CellState::Fail, std::string("Error 16 : x") + report::kHelpSuffix};
        p.services.bearer[0] = {true, {report::CellState::Pass, ""}};
        p.bert.g821[0] = "7";
        return p;
    }
    // Writes a small valid report whose B1 number and third bit error value differ from LivePages,
    // so a test can tell which of the two is on show. The file name is fixed: a second call in one
    // test overwrites the first file.
    std::string SavedReport(const std::string& b1) {
        report::ReportPages saved;
        saved.line.b1Number = b1;
        saved.line.connectionPoint = 1;
        saved.bert.g821[2] = "1.00 E-7";
        const std::string path = (dir_ / kResultsFolder / "20240131__09-05-03__555555.LNT").string();
        // A false result from WriteReport means that the file was written, hence EXPECT_FALSE here
        // and ASSERT_FALSE in the tests below.
        EXPECT_FALSE(report::WriteReport(path, saved, {2024, 1, 31, 9, 5, 3, 0}));
        return path;
    }
    // The fake answers from another thread, so the answers take effect only while this thread runs
    // its event loop. Events are processed in slices of up to 10 ms until the condition holds or 5
    // seconds have passed. The condition is asked once more at the end, so a timeout returns false
    // instead of hanging the test.
    template <class Done>
    static bool PumpUntil(Done done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    fs::path dir_;
    void* handle_ = nullptr;
    FakeDevlink_ResetFn reset_ = nullptr;
    FakeDevlink_AnswerFn answer_ = nullptr;
    FakeDevlink_AnswerOnceFn once_ = nullptr;
    FakeDevlink_CallsFn calls_ = nullptr;
    // Members are built in the order declared: dll_ needs binding_, and the window made in SetUp
    // needs dll_. Moving these lines would hand over an object that isn't built yet.
    DevLinkBinding binding_{FAKE_DEVLINK};
    Test_Dll dll_{binding_};
    std::unique_ptr<MdiFormLintor> window_;
};

TEST_F(Review, ReviewThenResumeRestoresTheLivePagesOnThePageShownBefore) {
    // The copy is taken before the review replaces the window's pages; the comparison after Resume
    // needs this untouched original.
    const report::ReportPages live = LivePages();
    window_->Pages() = live;
    // The page shown when the review begins is the one Resume must return to. Moving to the line
    // page further down makes sure that Resume doesn't just leave the current page in place.
    window_->Run().LoadPage(kBertPage);
    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(SavedReport("0895555555"))));
    EXPECT_TRUE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages().line.b1Number, "0895555555");
    EXPECT_EQ(window_->Pages().bert.g821[2], "1.00 E-7");
    // Entering review writes the live results to the current report file, in the program folder
    // and not in the results folder.
    EXPECT_TRUE(fs::exists(dir_ / kCurrentReport));
    EXPECT_EQ(CaptionOf(window_->toolbar.BtnEnh1[kToolReview]), kResumeButtonCaption);
    EXPECT_EQ(window_->MnuReview->text(), kResumeMenuCaption);
    // Inputs are locked while a report is shown, so nothing typed can mix with the values of the
    // reviewed report. Resume has to unlock them again.
    EXPECT_FALSE(window_->FormStartUp->B1_Number_Entry->isEnabled());
    EXPECT_FALSE(window_->Run().servicesInputsEnabled);
    EXPECT_TRUE(window_->FormBert->List1->isHidden());

    window_->Run().LoadPage(kLinePage);  // looking around in the review
    window_->MnuReview_Click();           // resume
    EXPECT_FALSE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages(), live);
    EXPECT_EQ(window_->Run().CurrentPage, kBertPage);
    EXPECT_EQ(CaptionOf(window_->toolbar.BtnEnh1[kToolReview]), kReviewButtonCaption);
    EXPECT_TRUE(window_->FormStartUp->B1_Number_Entry->isEnabled());
    EXPECT_FALSE(window_->FormBert->List1->isHidden());
}

// The report's bit error choices show while reviewing and the live ones come
// back on resume; neither refills the destination nor stores a choice.
TEST_F(Review, TheBitErrorChoicesOfTheReportShowWithoutRefillingTheDestination) {
    const std::string liveDestination = window_->Pages().bert.destination;
    // This is the settings key of the channel choice: section, slash, key name and the index of
    // the combo. Reading it directly shows whether a mere display of the report changed the stored
    // choice.
    const QString storedChannel = QString(kParametersSection) + "/" + kBertComboKey + QString::number(kBertChannelCombo);
    const int liveChannel = window_->Pages().bert.combos[kBertChannelCombo].selected;
    // Picks an index that surely differs from the live one: live 0 gives 1, live 2 gives 0. With
    // equal indexes the test could not tell the report's choice from the live one.
    const int reportChannel = liveChannel == 0 ? 1 : 0;
    report::ReportPages saved = window_->Pages();
    saved.bert.combos[kBertChannelCombo].selected = reportChannel;
    saved.bert.destination = "User = 0897777777";
    const std::string path = (dir_ / kResultsFolder / "20240131__09-05-03__555555.LNT").string();
    ASSERT_FALSE(report::WriteReport(path, saved, {2024, 1, 31, 9, 5, 3, 0}));
    FormBert& bert = *window_->FormBert;

    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(path)));
    EXPECT_EQ(bert.BertCombo[kBertChannelCombo]->currentIndex(), reportChannel);
    EXPECT_FALSE(bert.BertCombo[kBertChannelCombo]->isEnabled());
    // The destination must be the report's own text. Had the changed channel triggered a refill,
    // something other than this number would stand here.
    EXPECT_EQ(bert.Text1->text().toStdString(), "User = 0897777777");
    EXPECT_TRUE(bert.BertPageReady);
    // The combo now shows reportChannel while the setting still holds liveChannel, so the choice
    // was displayed without being stored.
    EXPECT_EQ(UserSettings().value(storedChannel).toInt(), liveChannel);

    window_->MnuReview_Click();  // resume
    EXPECT_EQ(bert.BertCombo[kBertChannelCombo]->currentIndex(), liveChannel);
    EXPECT_TRUE(bert.BertCombo[kBertChannelCombo]->isEnabled());
    EXPECT_EQ(bert.Text1->text().toStdString(), liveDestination);
    EXPECT_TRUE(bert.BertPageReady);
    EXPECT_EQ(UserSettings().value(storedChannel).toInt(), liveChannel);
}

// A test cut short by a lost link and saved: New shows none of its crosses,
// and review shows them as they were live, the cross on red with its "Not
// finished" cause, on the services page and on the bit error page.
TEST_F(Review, ACutShortTestSavedAndReviewedShowsItsCrossesAsLive) {
    // One row already has its result when the test is cut short, the other was chosen but has
    // none. The cut must put a cross on the second and leave the pass on the first.
    constexpr int kPassedRow = 0, kUntestedRow = 1;
    report::ServicesPage& services = window_->Pages().services;
    services.bearer[kPassedRow] = {true, {report::CellState::Pass, ""}};
    services.bearer[kUntestedRow] = {true, {}};
    FormServices& servicesPage = *window_->FormServices;
    FormBert& bertPage = *window_->FormBert;
    // The cause written on the crosses depends on the link state. With no connection CutShort
    // gives the lost-link text, which the tool tip check below relies on.
    ASSERT_FALSE(window_->State().Connected) << "the link is lost";
    window_->PageRunner().CutShort(kServicesPage);
    window_->PageRunner().CutShort(kBertPage);
    // The look is captured before saving, as New wipes the cells and the reviewed report is later
    // measured against this copy.
    const CellShown liveService = Shown(servicesPage.cells[kUntestedRow]);
    ASSERT_EQ(liveService.text, kFailGlyph);
    ASSERT_TRUE(liveService.toolTip.startsWith(kCutShortByLostLink));
    const std::vector<CellShown> liveBert = Shown(bertPage.G821Results);
    const std::string path = (dir_ / kResultsFolder / "20240131__09-05-03__111111.LNT").string();
    ASSERT_FALSE(report::WriteReport(path, window_->Pages(), {2024, 1, 31, 9, 5, 3, 0}));

    // Clearing first makes the later check meaningful: crosses seen in review can then come only
    // from the file, not from cells left over from the live test.
    window_->Run().ClearPages_Restart();  // New
    const CellShown cleared{"", BgrColor(kColourUntestedCell), ""};
    for (const CellShown& cell : Shown(bertPage.G821Results)) EXPECT_EQ(cell, cleared);

    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(path)));
    // The services cell must match in full, tool tip included. The bit error cells below are
    // compared on text and face, and on the tool tip by its opening words.
    EXPECT_EQ(Shown(servicesPage.cells[kUntestedRow]), liveService);
    EXPECT_EQ(Shown(servicesPage.cells[kPassedRow]).face, BgrColor(kColourPassFace));
    const std::vector<CellShown> reviewed = Shown(bertPage.G821Results);
    for (int i = 0; i < report::kG821Count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reviewed[i].text, kFailGlyph);
        EXPECT_EQ(reviewed[i].text, liveBert[i].text);
        EXPECT_EQ(reviewed[i].face, liveBert[i].face);
        EXPECT_TRUE(reviewed[i].toolTip.startsWith("Not finished")) << reviewed[i].toolTip.toStdString();
        // Numbers and crosses share these labels, so the alignment is checked too: a cross must be
        // centred again after the clear and the reload.
        EXPECT_EQ(bertPage.G821Results[i]->alignment(), Qt::AlignCenter);
    }
}

// The crosses of a live test cut short are no part of a passed report
// reviewed meanwhile; Resume brings them back with their cause.
TEST_F(Review, APassedReportReviewedAfterACutShortTestShowsItsValuesAndResumeTheCrosses) {
    FormBert& bertPage = *window_->FormBert;
    window_->Run().LoadPage(kBertPage);
    window_->PageRunner().CutShort(kBertPage);
    const std::vector<CellShown> live = Shown(bertPage.G821Results);
    // Starts from default pages rather than the window's, so none of the live crosses can get into
    // the file. Only the seven bit error values are set.
    report::ReportPages passed;
    passed.bert.g821 = {"0", "00:01:00", "0.00 E-0", "0%", "0%", "0%", "0%"};
    const std::string path = (dir_ / kResultsFolder / "20240131__09-05-03__555555.LNT").string();
    ASSERT_FALSE(report::WriteReport(path, passed, {2024, 1, 31, 9, 5, 3, 0}));

    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(path)));
    const std::vector<CellShown> reviewed = Shown(bertPage.G821Results);
    // A value is shown as plain text on the untested colour with no tip. A red face or a cause
    // left on any cell by the cut-short test would fail the comparison.
    for (int i = 0; i < report::kG821Count; ++i)
        EXPECT_EQ(reviewed[i], (CellShown{QString::fromStdString(passed.bert.g821[i]), BgrColor(kColourUntestedCell), ""}))
            << i;

    window_->MnuReview_Click();  // resume
    EXPECT_EQ(Shown(bertPage.G821Results), live);
    EXPECT_TRUE(live.front().toolTip.startsWith(kCutShortByLostLink));
}

TEST_F(Review, ARefusedReportStillWritesCurrentLnt) {
    const std::string path = SavedReport("0895555555");
    {
        // The temporary stream closes at the end of this statement, so the extra line is on disk
        // before the window reads the file.
        std::ofstream(path, std::ios::app) << "extra\r\n";  // the checksum no longer holds
    }
    window_->Pages() = LivePages();
    window_->Run().SpeechNumber = "0891112233";  // the services page shows none yet, as after New
    QString title;
    // The box is modal and blocks loadandshow, so the answer must be arranged beforehand. The
    // title is kept to tell which refusal was given.
    testing::AnswerNextMessageBox(&title);
    EXPECT_FALSE(window_->loadandshow(QString::fromStdString(path)));
    EXPECT_EQ(title, "File Validation Error");
    EXPECT_FALSE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages(), LivePages());
    report::ReportPages snapshot;
    // The snapshot of the live results is written even though the chosen report is then refused,
    // and it must itself be a report that ReadReport accepts.
    EXPECT_TRUE(report::ReadReport((dir_ / kCurrentReport).string(), snapshot).accepted);
    EXPECT_EQ(snapshot.line.b1Number, "0891111111");
    // The number was set on the run control and not on the pages, so finding it in the file shows
    // that the snapshot gathers it from there.
    EXPECT_EQ(snapshot.services.speechNumber, "0891112233");
}

TEST_F(Review, NoReviewWhenCurrentLntCannotBeWritten) {
    const std::string path = SavedReport("0895555555");
    // The folder doesn't exist, so the current report can't be created in it. The report to review
    // lies under the old folder and is still readable, which leaves the snapshot as the one thing
    // that can fail.
    window_->SetProgramDir(QString::fromStdString((dir_ / "missing").string()));
    window_->Pages() = LivePages();
    QString title;
    testing::AnswerNextMessageBox(&title);
    EXPECT_FALSE(window_->loadandshow(QString::fromStdString(path)));
    EXPECT_EQ(title, "File Error");
    // Without a snapshot there would be nothing on disk to hold the live results, so the review
    // must not begin and the pages must stay as they were.
    EXPECT_FALSE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages(), LivePages());
}

TEST_F(Review, ReviewDuringARunGivesMessage3) {
    window_->Run().TestRunning = true;
    QString prompt;
    testing::AnswerNextMessageBox(nullptr, &prompt);
    window_->MnuReview_Click();
    // Only the start is compared, so the box may add text after the prompt from the message table.
    EXPECT_TRUE(prompt.startsWith(kTestRunningPrompt));
    // The refusal must leave the running test alone: no Break goes to the device and no connection
    // attempt is cancelled.
    EXPECT_EQ(Calls().find("Break"), std::string::npos);
    EXPECT_FALSE(window_->State().CancelConnect);
}

TEST_F(Review, ANetworkCheckIsStoppedBeforeTheDialogOpens) {
    // Setting this caption is enough to put the window in the state of a running network check; no
    // real check is started.
    window_->FormStartUp->Label2->setText(kCaptionCheckingNetwork);
    std::string callsAtOpen;
    bool narrowed = false;
    // The callback runs inside MnuReview_Click, while the dialog is open. Reading the call log at
    // that moment shows that Break was sent before the dialog appeared and not after it closed.
    testing::OnNextModal([&](QWidget* modal) {
        callsAtOpen = Calls();
        auto* dialog = qobject_cast<FormHandHeldTests*>(modal);
        // The cast yields null for any other dialog, which leaves narrowed false. The width is
        // that of the disk frame plus 400 / 15, which integer division makes 26.
        narrowed = dialog != nullptr && dialog->Frame2->isHidden() &&
                   dialog->width() == dialog->Frame1->width() + 400 / 15;
        modal->close();
    });
    window_->MnuReview_Click();
    EXPECT_NE(callsAtOpen.find("Break;"), std::string::npos);
    EXPECT_TRUE(narrowed);  // no connection: the disk side only
    EXPECT_TRUE(window_->State().CancelConnect);
    EXPECT_TRUE(window_->FormStartUp->Label2->text().isEmpty());
}

TEST_F(Review, TheDiskSideLoadsTheNewestReport) {
    SavedReport("0895555555");
    // This older report is written after the other one and has a lower-case extension. The date in
    // the name must therefore decide which is newest, not the time of writing; picking this file
    // would fail, as its content is no report.
    std::ofstream((dir_ / kResultsFolder / "20230101__00-00-00__1.lnt").string()) << "old";
    std::ofstream((dir_ / kResultsFolder / "notes.txt").string()) << "x";
    int listed = 0;
    testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FormHandHeldTests*>(modal);
        listed = dialog->File1->count();
        // The test selects no row itself, so the button loads whatever the dialog has preselected.
        QTest::mouseClick(dialog->Command2[kLoadFileButton], Qt::LeftButton);
    });
    window_->MnuReview_Click();
    // The two reports are listed whatever the case of their extension, and notes.txt is left out.
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages().line.b1Number, "0895555555");
    EXPECT_FALSE(window_->Run().RunTest.enabled);
    EXPECT_FALSE(window_->Run().toolbarEnabled[kToolAuto]);
}

// The handheld side: list, load an entry marked used, convert, clear that
// entry, show the report in review, resume.
TEST_F(Review, AStoredTestIsUploadedConvertedClearedAndShown) {
    using namespace conversion_records;
    // With the serial link open the dialog shows its handheld side, Frame2, which stays hidden in
    // the test without a connection.
    window_->State().SerialLinkOpen = true;
    window_->Pages() = LivePages();
    const report::ReportPages live = window_->Pages();
    // The mark is in capitals here and in small letters in the tests below; both must count as a
    // used slot.
    const std::string entry = "01 31.01.24 USED";
    ResultRecord list = ToResultRecord({PASS_OK, 0, {"00 free", entry, "02 free"}, ""});
    answer_(DVLC_UPLOAD_TEST_RESULT_LIST, DVLC_UPLOAD_TEST_RESULT_LIST, 5, &list);
    // The upload target is named after the list entry. The fake transfers no data, so the test
    // creates the file itself to give the conversion something to delete.
    const std::string vtm = (dir_ / kResultsFolder / (entry + ".VTM")).string();
    std::ofstream(vtm) << "protocol";
    ResultRecord uploaded = ToResultRecord({PASS_OK, 0, {}, vtm});
    answer_(DVLC_UPLOADTR_TEST_RESULT, DVLC_UPLOADTR_TEST_RESULT, 5, &uploaded);
    std::vector<Rec> records = CompleteFile();
    records[3].strings[0] = "0897777777";  // B1 Number
    // The converted file arrives as a series of records, so each is queued separately with the
    // one-time answer, in file order. A repeating answer would deliver the same record again and
    // again.
    for (const Rec& rec : records) {
        ResultRecord r = ToResultRecord(rec);
        once_(DVLC_COMVERV_VTM2LNT, DVLC_COMVERV_VTM2LNT, 1, &r);
    }
    ResultRecord cleared = ToResultRecord({PASS_OK, 0, {"00 free", "01 free"}, ""});
    answer_(DVLC_CLEAR_TEST_RESULT, DVLC_CLEAR_TEST_RESULT, 1, &cleared);

    bool listShown = false, freeSlotIgnored = false;
    testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FormHandHeldTests*>(modal);
        // The wait is skipped when the handheld frame is hidden. The list reaches its fixed row
        // count although the answer has just three lines, so the count doesn't depend on the
        // answer's length.
        listShown = !dialog->Frame2->isHidden() &&
                    PumpUntil([&] { return dialog->List1->count() == kStoredTestLineCount; });
        dialog->List1->setCurrentRow(0);  // a free slot: nothing happens
        QTest::mouseClick(dialog->Command2[kLoadStoredButton], Qt::LeftButton);
        freeSlotIgnored = Calls().find("UploadTR(") == std::string::npos;
        dialog->List1->setCurrentRow(1);
        QTest::mouseClick(dialog->Command2[kLoadStoredButton], Qt::LeftButton);
        dialog->List1->setCurrentRow(0);  // a second upload while the first runs is not sent
        // The row is renamed so that it would qualify as used and leave its own trace. If the
        // second upload were sent, the word "other" would turn up in the call log.
        dialog->List1->item(0)->setText("00 other USED");
        QTest::mouseClick(dialog->Command2[kLoadStoredButton], Qt::LeftButton);
    });
    window_->MnuReview_Click();  // returns once the conversion closed the dialog
    EXPECT_TRUE(listShown);
    EXPECT_TRUE(freeSlotIgnored);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("UploadTR(\"" + entry + "\",\"" + vtm + "\")"), std::string::npos) << calls;
    // The slot on the device is cleared without a further click: the upload and its conversion
    // lead to it.
    EXPECT_NE(calls.find("ClearTR(\"" + entry + "\")"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("other"), std::string::npos) << calls;
    // The uploaded file is only an intermediate step; what remains is the converted report, which
    // the review then shows.
    EXPECT_FALSE(fs::exists(vtm));
    ASSERT_TRUE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages().line.b1Number, "0897777777");
    EXPECT_TRUE(QString::fromStdString(window_->Run().ReviewFile).endsWith("__Handheld.LNT"));
    window_->MnuReview_Click();
    EXPECT_EQ(window_->Pages(), live);
}

// An upload still unanswered when the dialog closes holds nothing up: the
// next dialog's upload is sent.
TEST_F(Review, AnUploadUnansweredWhenTheDialogClosesDoesNotHoldTheNext) {
    using namespace conversion_records;
    window_->State().SerialLinkOpen = true;
    const std::string entry = "01 31.01.24 used";
    ResultRecord list = ToResultRecord({PASS_OK, 0, {"00 free", entry}, ""});
    answer_(DVLC_UPLOAD_TEST_RESULT_LIST, DVLC_UPLOAD_TEST_RESULT_LIST, 1, &list);
    // No answer is scripted for the upload, so it stays pending when the dialog closes. Running
    // the same steps twice shows whether that pending state outlives the dialog.
    auto uploadAndClose = [&] {
        testing::OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<FormHandHeldTests*>(modal);
            // The count is checked first because item(1) is null until the list has been filled.
            PumpUntil([&] { return dialog->List1->count() > 1 && dialog->List1->item(1)->text() == entry.c_str(); });
            dialog->List1->setCurrentRow(1);
            QTest::mouseClick(dialog->Command2[kLoadStoredButton], Qt::LeftButton);
            modal->close();  // the upload is never answered
        });
        window_->MnuReview_Click();
    };
    uploadAndClose();
    uploadAndClose();
    const std::string calls = Calls();
    std::size_t uploads = 0;
    // Counts the uploads by searching on from one character past the last hit. Two rounds must
    // give 2; a leftover pending upload would block the second and give 1.
    for (std::size_t at = calls.find("UploadTR("); at != std::string::npos; at = calls.find("UploadTR(", at + 1))
        ++uploads;
    EXPECT_EQ(uploads, 2u) << calls;
}

TEST_F(Review, ClearDeletesTheSelectedEntryAndTheAnswerRefillsTheList) {
    using namespace conversion_records;
    window_->State().SerialLinkOpen = true;
    ResultRecord list = ToResultRecord({PASS_OK, 0, {"00 free", "01 31.01.24 used"}, ""});
    answer_(DVLC_UPLOAD_TEST_RESULT_LIST, DVLC_UPLOAD_TEST_RESULT_LIST, 1, &list);
    ResultRecord cleared = ToResultRecord({PASS_OK, 0, {"00 free", "01 free"}, ""});
    answer_(DVLC_CLEAR_TEST_RESULT, DVLC_CLEAR_TEST_RESULT, 1, &cleared);
    QString refilled;
    testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FormHandHeldTests*>(modal);
        PumpUntil([&] { return dialog->List1->count() == kStoredTestLineCount; });
        // With no row selected the click must send nothing; the check for ClearTR with an empty
        // name at the end covers this.
        QTest::mouseClick(dialog->Command2[kClearStoredButton], Qt::LeftButton);  // nothing selected
        dialog->List1->setCurrentRow(1);
        QTest::mouseClick(dialog->Command2[kClearStoredButton], Qt::LeftButton);
        // The clear is answered from the fake's thread, so the list changes only once events are
        // processed. Reading the row straight after the click would still give the old entry.
        PumpUntil([&] { return dialog->List1->item(1)->text() == "01 free"; });
        refilled = dialog->List1->item(1)->text();
        QTest::mouseClick(dialog->Command2[kCancelButton], Qt::LeftButton);
    });
    window_->MnuReview_Click();
    EXPECT_EQ(refilled, "01 free");
    const std::string calls = Calls();
    EXPECT_NE(calls.find("ClearTR(\"01 31.01.24 used\")"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("ClearTR(\"\")"), std::string::npos) << calls;
    EXPECT_FALSE(window_->Run().ReviewMode);
}

// A conversion that ends while a page runs is kept, but the run's pages stay.
TEST_F(Review, AConversionDuringAPageRunIsKeptButNotShown) {
    using namespace conversion_records;
    window_->Pages() = LivePages();
    // Set directly to stand for a page run in progress; the conversion must then leave the pages
    // alone.
    window_->Run().TestRunning = true;
    const std::string vtm = (dir_ / kResultsFolder / "unasked.VTM").string();
    std::ofstream(vtm) << "protocol";
    for (const Rec& rec : CompleteFile()) {
        ResultRecord r = ToResultRecord(rec);
        once_(DVLC_COMVERV_VTM2LNT, DVLC_COMVERV_VTM2LNT, 1, &r);
    }
    ResultRecord uploaded = ToResultRecord({PASS_OK, 0, {}, vtm});
    // Posts the upload result without any request having been made, so the window sees a finished
    // upload that no dialog started.
    reinterpret_cast<FakeDevlink_PostFn>(::dlsym(handle_, "FakeDevlink_Post"))(DVLC_UPLOADTR_TEST_RESULT, &uploaded);
    // The uploaded file is deleted by the conversion, so its disappearance serves as the signal
    // that the conversion has ended.
    ASSERT_TRUE(PumpUntil([&] { return !fs::exists(vtm); }));
    EXPECT_FALSE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages(), LivePages());
    EXPECT_TRUE(fs::exists(window_->Review().Converter().ConvertedReport()));
    EXPECT_EQ(Calls().find("ClearTR"), std::string::npos);  // nobody asked for this upload
}

// Opened in binary mode so that line ends are compared as they stand; a file that was rewritten
// with any difference is noticed.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Unsaved live results on page 3: the review hides Save, no save happens
// while reviewing whatever asks for it, and Resume gives back the live
// results still unsaved.
TEST_F(Review, NothingIsSavedWhileReviewingAndResumeKeepsTheResultsUnsaved) {
    const report::ReportPages live = LivePages();
    window_->Pages() = live;
    RunControl& run = window_->Run();
    run.ResultsUnsaved = true;
    run.LoadPage(kLastPage);  // its Save button
    ASSERT_FALSE(window_->runStrip.NextButton->isHidden());
    const std::string disk = SavedReport("0895555555");
    const std::string diskBytes = Bytes(disk);

    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(disk)));
    EXPECT_TRUE(window_->runStrip.NextButton->isHidden()) << "no Save button in review";
    // Called directly because a hidden button can't be clicked. The save must be refused by the
    // run control itself, not merely by hiding the button.
    run.ClickNextButton();  // as a click on a Save button would
    EXPECT_FALSE(run.SaveResults());
    std::size_t reports = 0;
    // Adds 1 for each regular file. The expected total is 1, the report under review, since the
    // live snapshot goes to the program folder and isn't counted here.
    for (const auto& entry : fs::directory_iterator(dir_ / kResultsFolder)) reports += entry.is_regular_file();
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(Bytes(disk), diskBytes);

    window_->MnuReview_Click();  // resume
    // The flag must survive the review, or the user could start a new test without being asked
    // about results that were never saved.
    EXPECT_TRUE(run.ResultsUnsaved);
    EXPECT_EQ(window_->Pages(), live);
    EXPECT_FALSE(window_->runStrip.NextButton->isHidden());
    EXPECT_EQ(CaptionOf(window_->runStrip.NextButton), kSaveResultsCaption);
}

// The caption names the report the pages show: the one Save Results wrote
// while the pages show its results, the one reviewed; Resume takes the
// reviewed one away, a run and New the saved one. No box is to be answered.
TEST_F(Review, TheCaptionNamesTheSavedReportAndTheReviewedOne) {
    constexpr const char* kCaption = "Lintor (V2.04-0),  Corvane.";
    window_->SetMainCaption(kCaption);
    EXPECT_EQ(window_->windowTitle(), kCaption);
    RunControl& run = window_->Run();
    window_->Pages() = LivePages();
    run.ResultsUnsaved = true;
    run.LoadPage(kBertPage);
    window_->runStrip.NextButton->click();  // Save Results
    // LastFile holds the full path, while the caption shows just the file name, so the path is
    // stripped before comparing.
    const QString saved = QFileInfo(QString::fromStdString(run.LastFile)).fileName();
    ASSERT_TRUE(saved.endsWith(".LNT")) << run.LastFile;
    EXPECT_EQ(window_->windowTitle(), saved + " - " + kCaption);

    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(SavedReport("0895555555"))));
    EXPECT_EQ(window_->windowTitle(), QString("20240131__09-05-03__555555.LNT - ") + kCaption);
    window_->MnuReview_Click();  // resume: the live results, as saved
    EXPECT_EQ(window_->windowTitle(), saved + " - " + kCaption);

    // Replaces the bit error test by one that ends at once. Clicking Run Test then goes through
    // the start and finish of a run without the device.
    run.hooks.runBertTest = [&run] { run.FinishTestButtons(); };
    window_->State().Connected = true;
    run.LoadPage(kBertPage);
    run.ClickRunTest();  // results no report holds yet
    EXPECT_EQ(window_->windowTitle(), kCaption);
    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(SavedReport("0895555555"))));
    window_->MnuReview_Click();
    // After the run the live results belong to no file, so Resume must give the bare caption and
    // not bring back the name saved earlier.
    EXPECT_EQ(window_->windowTitle(), kCaption);
}

// "Save & New" while a report is reviewed saves the live test, not the report shown.
TEST_F(Review, SaveAndNewDuringAReviewSavesTheLiveTest) {
    window_->Pages() = LivePages();
    window_->Run().ResultsUnsaved = true;
    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(SavedReport("0895555555"))));
    // Answers the question in code instead of through a box, as if the user had chosen to save and
    // start anew.
    window_->Run().hooks.message = [](int, int) { return int(kAnswerSaveNew); };
    EXPECT_TRUE(QueryNewOverUnsaved(window_->Run()));
    EXPECT_FALSE(window_->Run().ReviewMode);
    report::ReportPages saved;
    // LastFile is the report just written. Its B1 number must be the live 0891111111; 0895555555
    // would mean that the reviewed report was saved a second time.
    ASSERT_TRUE(report::ReadReport(window_->Run().LastFile, saved).accepted);
    EXPECT_EQ(saved.line.b1Number, "0891111111");
}

// A stored test whose conversion ends while a disk report is reviewed is
// shown, but the live snapshot stays the one taken when the review began.
TEST_F(Review, AConversionEndingDuringAReviewKeepsTheLiveSnapshot) {
    using namespace conversion_records;
    const report::ReportPages live = LivePages();
    window_->Pages() = live;
    window_->Run().LoadPage(kServicesPage);
    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(SavedReport("0895555555"))));
    window_->Run().LoadPage(kBertPage);  // looking around in the review
    // Taken while the disk report is on show. A second snapshot at the end of the conversion would
    // store the reviewed pages as if they were the live ones, and Resume would lose the real
    // results.
    const std::string snapshot = Bytes(dir_ / kCurrentReport);

    const std::string vtm = (dir_ / kResultsFolder / "late.VTM").string();
    std::ofstream(vtm) << "protocol";
    std::vector<Rec> records = CompleteFile();
    records[3].strings[0] = "0897777777";  // B1 Number
    for (const Rec& rec : records) {
        ResultRecord r = ToResultRecord(rec);
        once_(DVLC_COMVERV_VTM2LNT, DVLC_COMVERV_VTM2LNT, 1, &r);
    }
    ResultRecord uploaded = ToResultRecord({PASS_OK, 0, {}, vtm});
    reinterpret_cast<FakeDevlink_PostFn>(::dlsym(handle_, "FakeDevlink_Post"))(DVLC_UPLOADTR_TEST_RESULT, &uploaded);
    // The new B1 number appears only once the converted report is on the pages, so waiting for it
    // covers upload, conversion and display.
    ASSERT_TRUE(PumpUntil([&] { return window_->Pages().line.b1Number == "0897777777"; }));
    EXPECT_TRUE(window_->Run().ReviewMode);
    EXPECT_EQ(Bytes(dir_ / kCurrentReport), snapshot);

    window_->MnuReview_Click();  // resume
    EXPECT_FALSE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages(), live);
    // Resume goes to the page from which the first review began, not to the bit error page that
    // was open when the second report arrived.
    EXPECT_EQ(window_->Run().CurrentPage, kServicesPage);
}

// An S-bus report reviewed on a U interface shows the S-bus line: the
// level row, points 1 to 9 and the box of its point; Resume gives the U
// layout back.
TEST_F(Review, TheReportsLineLayoutShowsAndResumeRestoresTheLiveOne) {
    FormStartUp& page = *window_->FormStartUp;
    report::LinePage uLine;
    uLine.busType = kBusTypeU;
    // The layout is derived from a line page that has only its bus type set, and kept so that the
    // layout after Resume can be compared with it as a whole.
    const line_page::LineLayout uLayout = line_page::LayoutOfLine(uLine);
    page.ShowLayout(uLayout);
    report::ReportPages saved = window_->Pages();
    saved.line.busType = kBusTypeS;
    saved.line.connectionPoint = 4;
    const std::string path = (dir_ / kResultsFolder / "20240131__09-05-03__555555.LNT").string();
    ASSERT_FALSE(report::WriteReport(path, saved, {2024, 1, 31, 9, 5, 3, 0}));

    ASSERT_TRUE(window_->loadandshow(QString::fromStdString(path)));
    EXPECT_FALSE(page.Lintorresult[line_page::kCellLevel]->isHidden());
    EXPECT_TRUE(page.Option1[line_page::kUPointLeft]->isHidden());
    EXPECT_TRUE(page.Option1[line_page::kUPointRight]->isHidden());
    EXPECT_FALSE(page.Option1[4]->isHidden());
    EXPECT_TRUE(page.Option1[4]->isChecked());
    // The box belonging to a connection point is found through TerminationBoxOf rather than by the
    // same index, so the test follows that mapping for point 4.
    EXPECT_FALSE(page.Check1[line_page::TerminationBoxOf(4)]->isHidden());
    EXPECT_FALSE(page.Picture3[0]->isHidden());
    EXPECT_TRUE(page.Picture3[1]->isHidden());

    window_->MnuReview_Click();  // resume
    EXPECT_EQ(page.CurrentLayout(), uLayout);
}

TEST_F(Review, AFileThatIsNoReportIsSaidSo) {
    const fs::path garbage = dir_ / kResultsFolder / "garbage.LNT";
    // Unlike a report whose checksum fails, this content has nothing of a report in it, and the
    // window must give it a different title and text.
    std::ofstream(garbage) << "\x01\x02 not a report\r\n";
    window_->Pages() = LivePages();
    QString title, prompt;
    testing::AnswerNextMessageBox(&title, &prompt);
    EXPECT_FALSE(window_->loadandshow(QString::fromStdString(garbage.string())));
    EXPECT_EQ(title, kNotAReportTitle);
    EXPECT_TRUE(prompt.startsWith("This File is not a Lintor Test Report")) << prompt.toStdString();
    EXPECT_FALSE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages(), LivePages());
}

}  // namespace
}  // namespace lintor
