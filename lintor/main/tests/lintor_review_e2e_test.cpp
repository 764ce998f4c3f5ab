// Review of the handheld's stored tests through the real device-link pair
// against the tester emulator: list, upload and conversion, the slot
// cleared, the report shown in review, resume.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include "lintor/main/form_hand_held_tests.h"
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

}  // namespace
}  // namespace lintor
