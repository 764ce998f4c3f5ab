// Review of the handheld's stored tests through the real device-link pair
// against the tester emulator: list, upload and conversion, the slot
// cleared, the report shown in review, resume.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <map>

#include "lintor/review/form_hand_held_tests.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/review_tests.h"
#include "lintor/main/tests/lintor_e2e_fixture.h"
#include "lintor/pages/report.h"
#include "lintor/pages/report_dialogs.h"

namespace lintor {
namespace {

constexpr int kPollMs = 5;
constexpr std::size_t kUsedSlot = 0;  // the emulator's first stored test is marked used
constexpr const char* kEntryWithSlashes = "01 - USED    - ../../outside";

// Answers the next message box opened over `under` (modal inside its loop).
void AnswerNextBoxOver(QWidget* under, QString* prompt) {
    auto* poll = new QTimer(under);
    QObject::connect(poll, &QTimer::timeout, under, [under, prompt, poll] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || box == under || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        *prompt = box->findChild<QLabel*>("prompt")->text();
        QTest::mouseClick(box->findChild<QPushButton*>("command1_1"), Qt::LeftButton);
    });
    poll->start(kPollMs);
}

QStringList FilesIn(const QDir& dir, const QString& pattern) {
    return dir.entryList({pattern}, QDir::Files);
}

TEST_F(LintorEndToEnd, AStoredTestMarkedUsedOpensInReviewItsSlotClearedAndResumeRestores) {
    StartTester();
    ASSERT_TRUE(Connect());
    const report::ReportPages live = window_->Pages();
    const QDir program(TheFolders().program.path());
    ASSERT_TRUE(program.path().contains(QChar(0xFC))) << "a results folder path beyond ASCII";
    ASSERT_TRUE(program.mkpath(kResultsFolder));  // as the program's load makes it
    const QDir results(program.filePath(kResultsFolder));

    bool listed = false;
    QString refusal, conversionFailure;
    testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FormHandHeldTests*>(modal);
        listed = !dialog->Frame2->isHidden() && WaitUntil([&] {
            QListWidgetItem* first = dialog->List1->item(kUsedSlot);
            return first != nullptr && first->text().contains("USED");
        });
        // An entry text the tester never sent, holding "/": the tester
        // refuses it, the user is told, and the next upload still runs.
        dialog->List1->addItem(kEntryWithSlashes);
        dialog->List1->setCurrentRow(dialog->List1->count() - 1);
        AnswerNextBoxOver(dialog, &refusal);
        QTest::mouseClick(dialog->Command2[kLoadStoredButton], Qt::LeftButton);
        WaitUntil([&] { return !refusal.isEmpty(); });
        dialog->List1->setCurrentRow(kUsedSlot);
        AnswerNextBoxOver(dialog, &conversionFailure);
        QTest::mouseClick(dialog->Command2[kLoadStoredButton], Qt::LeftButton);
        // A failed conversion says so and keeps the dialog open: close it, so the test ends.
        auto* watch = new QTimer(dialog);
        QObject::connect(watch, &QTimer::timeout, dialog, [&conversionFailure, dialog] {
            if (!conversionFailure.isEmpty()) dialog->reject();
        });
        watch->start(kPollMs);
    });
    window_->MnuReview_Click();  // returns once the conversion closed the dialog
    EXPECT_TRUE(listed);
    EXPECT_FALSE(refusal.isEmpty());
    ASSERT_TRUE(conversionFailure.isEmpty()) << conversionFailure.toStdString();

    ASSERT_TRUE(window_->Run().ReviewMode);
    const QString shown = QString::fromStdString(window_->Run().ReviewFile);
    EXPECT_TRUE(shown.endsWith("__Handheld.LNT")) << shown.toStdString();
    EXPECT_EQ(QFileInfo(shown).absoluteDir(), results);
    report::ReportPages fromFile = live;  // as review reads it: over the live pages
    ASSERT_TRUE(report::ReadReport(shown.toStdString(), fromFile).accepted);
    EXPECT_EQ(window_->Pages(), fromFile);
    EXPECT_NE(window_->Pages(), live);
    EXPECT_EQ(window_->Pages().services.speechNumber, "0307654321") << "the stored test's own speech number";
    EXPECT_EQ(tester_->Script().stored[kUsedSlot].status, 0) << "the slot is cleared once the report is safe";
    EXPECT_TRUE(FilesIn(results, "*.VTM").isEmpty());
    EXPECT_TRUE(FilesIn(program, "*.VTM").isEmpty());
    EXPECT_TRUE(FilesIn(QDir(program.filePath("..")), "outside*").isEmpty());

    window_->MnuReview_Click();  // resume
    EXPECT_FALSE(window_->Run().ReviewMode);
    EXPECT_EQ(window_->Pages(), live);
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A field engineer's day: a bit error test done on page 3 and not saved, a
// disk report reviewed, Save pressed, a stored test's conversion ending
// during the review, Resume. The live results come back unsaved, and no
// report on disk has changed.
TEST_F(LintorEndToEnd, ReviewSaveAndALateConversionLeaveTheLiveTestAndTheDiskAlone) {
    StartTester([](TesterScript& s) {
        s.bitError.interim = {{0, 0, 20, 0}};
        s.bitError.reportIntervalMs = 20;
        s.bitError.runToSetTime = true;
        s.bitError.final = emulator::BitErrorReport{0, 1, 0, 0};
    });
    ASSERT_TRUE(Connect());
    window_->Pages().bert.destination = "B2 = 04567";
    RunPage(kBertPage);
    RunControl& run = window_->Run();
    ASSERT_TRUE(run.ResultsUnsaved);
    ASSERT_EQ(window_->Pages().bert.g821[0], "0");
    const report::ReportPages live = window_->Pages();

    const QDir program(TheFolders().program.path());
    ASSERT_TRUE(program.mkpath(kResultsFolder));
    const QDir results(program.filePath(kResultsFolder));
    report::ReportPages older;
    older.line.b1Number = "0895555555";
    older.line.busType = kBusTypeS;
    older.bert.g821[0] = "3";
    const QString disk = results.filePath("20240131__09-05-03__555555.LNT");
    ASSERT_FALSE(report::WriteReport(disk.toStdString(), older, {2024, 1, 31, 9, 5, 3, 0}));
    std::map<QString, QByteArray> before;
    for (const QString& name : FilesIn(results, "*")) before[name] = Bytes(results.filePath(name));

    // The upload is asked for, then the disk report is loaded at once: the
    // conversion ends while that report is reviewed.
    bool reviewedDisk = false, saveHidden = false;
    testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FormHandHeldTests*>(modal);
        WaitUntil([&] {
            QListWidgetItem* first = dialog->List1->item(kUsedSlot);
            return first != nullptr && first->text().contains("USED");
        });
        dialog->List1->setCurrentRow(kUsedSlot);
        dialog->Command2[kLoadStoredButton]->click();  // no events between the two clicks
        QListWidgetItem* report = dialog->File1->findItems(QFileInfo(disk).fileName(), Qt::MatchExactly).front();
        dialog->File1->setCurrentItem(report);
        report->setSelected(true);
        dialog->Command2[kLoadFileButton]->click();
        // The disk report is shown; Save is pressed before the upload's answer is handled.
        reviewedDisk = run.ReviewMode && window_->Pages().line.b1Number == "0895555555";
        saveHidden = window_->runStrip.NextButton->isHidden();
        run.ClickNextButton();  // Save, as page 3 would have offered it
    });
    window_->MnuReview_Click();
    EXPECT_TRUE(reviewedDisk);
    EXPECT_TRUE(saveHidden) << "no Save button in review";
    ASSERT_TRUE(WaitUntil([&] { return QString::fromStdString(run.ReviewFile).endsWith("__Handheld.LNT"); }));
    EXPECT_TRUE(run.ReviewMode);
    run.ClickNextButton();

    window_->MnuReview_Click();  // resume
    EXPECT_FALSE(run.ReviewMode);
    EXPECT_EQ(window_->Pages(), live);
    EXPECT_TRUE(run.ResultsUnsaved);
    EXPECT_EQ(run.CurrentPage, kBertPage);
    EXPECT_FALSE(window_->runStrip.NextButton->isHidden());
    for (const auto& [name, bytes] : before) EXPECT_EQ(Bytes(results.filePath(name)), bytes) << name.toStdString();
    QStringList added = FilesIn(results, "*");
    for (const auto& [name, bytes] : before) added.removeAll(name);
    ASSERT_EQ(added.size(), 1) << added.join(", ").toStdString();  // the converted stored test alone
    EXPECT_TRUE(added.front().endsWith("__Handheld.LNT"));

    // New still asks about the unsaved test.
    messages_.clear();
    answer_ = kAnswerNo;  // "Cancel"
    life_->MnuNew_Click();
    EXPECT_EQ(messages_, std::vector<int>{kMessageNewUnsaved});
}

// On a U interface an S-bus report shows its own line: the level row and
// the S-bus points; Resume brings the U layout back.
TEST_F(LintorEndToEnd, AnSBusReportReviewedOnAUInterfaceShowsTheSBusLine) {
    StartTester([](TesterScript& s) { s.line.interfaceCode = kUInterface; });
    ASSERT_TRUE(Connect());
    FormStartUp& page = *window_->FormStartUp;
    ASSERT_TRUE(page.Lintorresult[line_page::kCellLevel]->isHidden());
    const line_page::LineLayout uLayout = page.CurrentLayout();
    const QDir program(TheFolders().program.path());
    ASSERT_TRUE(program.mkpath(kResultsFolder));
    report::ReportPages sBus = window_->Pages();
    sBus.line.busType = kBusTypeS;
    sBus.line.connectionPoint = 5;
    sBus.line.level = {"-3.1", "Level Good {Indication only}", "Level Good {Indication only}"};
    const QString path = QDir(program.filePath(kResultsFolder)).filePath("20240131__09-05-03__S-bus.LNT");
    ASSERT_FALSE(report::WriteReport(path.toStdString(), sBus, {2024, 1, 31, 9, 5, 3, 0}));

    window_->Run().LoadPage(kLinePage);
    ASSERT_TRUE(window_->loadandshow(path));
    EXPECT_FALSE(page.Lintorresult[line_page::kCellLevel]->isHidden());
    EXPECT_TRUE(page.Option1[line_page::kUPointRight]->isHidden());
    EXPECT_FALSE(page.Option1[5]->isHidden());
    EXPECT_TRUE(page.Option1[5]->isChecked());
    EXPECT_FALSE(page.Check1[line_page::TerminationBoxOf(5)]->isHidden());
    ScreenShot("review-s-bus-on-u");

    window_->MnuReview_Click();  // resume
    EXPECT_EQ(page.CurrentLayout(), uLayout);
}

// A damaged ".LNT" chosen in the review dialog is said to be no report.
TEST_F(LintorEndToEnd, AGarbageReportChosenInTheReviewDialogIsSaidSo) {
    const QDir program(TheFolders().program.path());
    ASSERT_TRUE(program.mkpath(kResultsFolder));
    const QString garbage = QDir(program.filePath(kResultsFolder)).filePath("zz_garbage.LNT");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x7f\x45\x4c\x46 not a report at all\n");
    }
    QString title, prompt;
    testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FormHandHeldTests*>(modal);
        dialog->File1->setCurrentItem(dialog->File1->findItems("zz_garbage.LNT", Qt::MatchExactly).front());
        testing::OnNextModal([&](QWidget* box) {
            title = box->windowTitle();
            prompt = box->findChild<QLabel*>("prompt")->text();
            ScreenShot("garbage-report-message");
            box->findChild<QPushButton*>("command1_1")->click();
        });
        dialog->Command2[kLoadFileButton]->click();
    });
    window_->MnuReview_Click();
    EXPECT_EQ(title, kNotAReportTitle);
    EXPECT_TRUE(prompt.startsWith("This File is not a Lintor Test Report")) << prompt.toStdString();
    EXPECT_FALSE(window_->Run().ReviewMode);
    QFile::remove(garbage);
}

}  // namespace
}  // namespace lintor
