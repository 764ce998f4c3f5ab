/*
 * Drives the report and trace dialogs through real modal windows, with files in a temporary
 * folder. A test hook answers each window and has to be armed before the call that opens it,
 * because that call does not return until the modal is closed. The tests then compare the window's
 * text, the returned flag and the string the call fills in.
 */
#include "lintor/pages/report_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileDialog>
#include <QLineEdit>
#include <filesystem>

#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

// The process id in the folder name keeps test processes that run side by side apart.
class ReportDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        dir_ = fs::temp_directory_path() / ("lintor_dialogs_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / kResultsFolder);
    }
    void TearDown() override { fs::remove_all(dir_); }
    QString Path(const char* name) { return QString::fromStdString((dir_ / name).string()); }
    fs::path dir_;
};

TEST_F(ReportDialogs, RefusedReportIsShownAndPagesStay) {
    report::ReportPages pages;
    pages.line.b1Number = "0891";
    QString review;
    ASSERT_TRUE(WriteReportFile(Path("a.LNT"), pages, {2024, 3, 5, 1, 2, 3, 0}, nullptr, &review));
    EXPECT_EQ(review, Path("a.LNT"));
    {
        // "r+b" keeps the contents and overwrites byte 0, so the length stays the same and the
        // stored checksum no longer fits.
        std::FILE* f = std::fopen((dir_ / "a.LNT").c_str(), "r+b");
        std::fputc('X', f);  // one changed character
        std::fclose(f);
    }
    QString title, prompt;
    testing::AnswerNextMessageBox(&title, &prompt);
    report::ReportPages shown;
    shown.line.b1Number = "live";
    EXPECT_FALSE(ReadReportFile(Path("a.LNT"), shown, nullptr, &review));
    EXPECT_EQ(title, "File Validation Error");
    // The message box gets a bare "\n" where the message from ReadReportBytes has "\r\n".
    EXPECT_EQ(prompt, "Invalid File Validation !\nFile will not be loaded");
    EXPECT_EQ(shown.line.b1Number, "live");
}

TEST_F(ReportDialogs, AReportThatCannotBeWrittenIsShown) {
    QString title;
    testing::AnswerNextMessageBox(&title);
    QString review = "unchanged";
    // The folder "missing" is not created, so the file cannot be either; the preset text shows
    // that a failed write leaves the output string alone.
    EXPECT_FALSE(WriteReportFile(Path("missing/a.LNT"), {}, {}, nullptr, &review));
    EXPECT_EQ(title, "File Error");
    EXPECT_EQ(review, "unchanged");
}

TEST_F(ReportDialogs, SaveTraceDialogOffersTheResultsFolder) {
    QString folder;
    testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        folder = dialog->directory().absolutePath();
        dialog->selectFile("trace1");
        // QFileDialog::accept is protected, but it is a public virtual slot in QDialog, so the
        // cast makes the call compile and still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    QString last;
    ASSERT_TRUE(SaveTraceDialog(nullptr, QString::fromStdString(dir_.string()), &last));
    EXPECT_EQ(folder, QString::fromStdString((dir_ / kResultsFolder).string()));
    // The typed name "trace1" comes back as a full path with ".QDV" added.
    EXPECT_EQ(last, QString::fromStdString((dir_ / kResultsFolder / "trace1.QDV").string()));

    testing::OnNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(SaveTraceDialog(nullptr, QString::fromStdString(dir_.string()), &last));
}

}  // namespace
}  // namespace lintor
