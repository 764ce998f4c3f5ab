#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>

#include "common/gui_time.h"
#include "common/text_input.h"
#include "lintor/desktop/skin.h"
#include "lintor/windows/line_page.h"
#include "lintor/print/frm_prt_option.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/print_command.h"
#include "lintor/print/print_text_lines.h"
#include "platform/replace_file.h"
#include "testing/clock/manual_clock.h"
#include "testing/files/file_size_limit.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

TEST(PrintTexts, FooterLinesInTheSystemsLanguageAndTheBareReviewName) {
    const QDateTime at(QDate(2024, 1, 31), QTime(9, 5, 7));
    EXPECT_EQ(PrintedAtText(at, QLocale(QLocale::English)), "Live Test printed @ 2024-January-31,09:05:07");
    EXPECT_EQ(PrintedAtText(at, QLocale(QLocale::German)), "Live Test printed @ 2024-Januar-31,09:05:07");
    EXPECT_EQ(ReviewFooterText("/home/eng/Lintor/results/160823_1.LNT"), "Filename : 160823_1.LNT");
    EXPECT_EQ(ReviewFooterText("plain.LNT"), "Filename : plain.LNT");
}

// A printed line as pdftotext gives it back: runs of blanks become one.
std::string Squeezed(const std::string& line) {
    return QString::fromStdString(line).simplified().toStdString();
}

std::string Output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return "<" + program.toStdString() + " failed>";
    return p.readAllStandardOutput().toStdString();
}

// The first and the second print made without a printer at the tests' moment.
constexpr const char* kFirstPrintName = "20240131__09-05-07__print.pdf";
constexpr const char* kSecondPrintName = "20240131__09-05-07__print_2.pdf";

// The main window without a device link; no printer is set up, so prints go
// to PDF files of the program folder, read back with poppler's tools.
class Printing : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("CUPS_SERVER", "/nonexistent/cups.sock");  // never a real printer
        testing::EnsureApplication();
        GuiTime::SetScale(0.01);
        clock.SetLocalTime({2024, 1, 31, 9, 5, 7, 0});
        platform::Clock::SetDefault(&clock);
        dir = fs::temp_directory_path() / ("print_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        window = std::make_unique<MdiFormLintor>(dll);
        window->SetProgramDir(QString::fromStdString(dir.string()));
        window->resize(1000, 760);
        window->show();
        window->Pages().line.b1Number = "0891 55501";
        window->Pages().bert.g821[0] = "0";
    }
    void TearDown() override {
        window.reset();
        platform::Clock::SetDefault(nullptr);
        GuiTime::SetScale(1);
        fs::remove_all(dir);
    }
    // Chooses `choice` in the print dialog (Escape for -1) and answers the
    // message that follows all but a cancelled print; returns its prompt.
    // The PDF file that the message names is the one read afterwards.
    QString Print(int choice) {
        QString prompt;
        testing::OnNextModal([&](QWidget* dialog) {
            EXPECT_EQ(dialog->objectName(), "FrmPrtOption");
            EXPECT_EQ(dialog->windowTitle(), "Print Option");
            if (choice == kPrintForms || choice == kPrintText) testing::AnswerNextMessageBox(nullptr, &prompt);
            if (choice < 0)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->findChild<QPushButton*>(QString("command1_%1").arg(choice))->click();
        });
        window->MnuPrint_click();
        if (prompt.contains("saved as")) pdf = prompt.mid(prompt.lastIndexOf(QChar('\n')) + 1);
        return prompt;
    }
    QString Pdf() const { return pdf; }
    // Everything in the program folder, temporary files included.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int PdfPages() const {
        const std::string info = Output("pdfinfo", {Pdf()});
        const auto at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    std::vector<std::string> PdfLines() const {
        std::vector<std::string> lines;
        for (std::string& l : SplitLines(Output("pdftotext", {"-layout", Pdf(), "-"}))) {
            std::erase(l, '\f');  // a new page
            if (!TrimBlanks(l).empty()) lines.push_back(Squeezed(l));
        }
        return lines;
    }

    platform::ManualClock clock;
    fs::path dir;
    QString pdf;
    DevLinkBinding binding{"/nonexistent/libdevlink.so"};
    Test_Dll dll{binding};
    std::unique_ptr<MdiFormLintor> window;
};

TEST_F(Printing, CancelAndEscapePrintNothing) {
    for (int choice : {kPrintCancel, -1}) {
        EXPECT_EQ(Print(choice), "");
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

TEST_F(Printing, TheLiveTextStartsWithItsHeadingAndEndsWithTheValidationLine) {
    window->Run().LoadPage(kServicesPage);
    window->Run().SpeechNumber = "0897 12345";  // line 1 of the defaults file
    const QString prompt = Print(kPrintText);
    EXPECT_EQ(Pdf().toStdString(), (dir / kFirstPrintName).string()) << prompt.toStdString();
    const std::vector<std::string> lines = PdfLines();
    ASSERT_GT(lines.size(), 70u);
    EXPECT_TRUE(QString::fromStdString(lines[0]).contains(
        QRegularExpression("^Live Test printed @ \\d{4}-\\w+-\\d{1,2},\\d\\d:\\d\\d:\\d\\d$")))
        << lines[0];
    EXPECT_EQ(lines[1], "FileType, Lintor Test Report");
    EXPECT_EQ(lines[5], "B1 Number, 0891 55501");
    EXPECT_EQ(lines[7], "Speech Number, 0897 12345");
    EXPECT_EQ(lines.back().rfind("Validation,", 0), 0u) << lines.back();
    for (const std::string& l : lines) EXPECT_EQ(l.find("FileName"), std::string::npos);
    // Every line of the report but the first, one printed line each.
    const std::vector<std::string> report = SplitLines(ReadFileBytes((dir / print::kPrintFileName).string()).value());
    std::size_t nonEmpty = 0;
    for (const std::string& l : report) nonEmpty += TrimBlanks(l).empty() ? 0 : 1;
    EXPECT_EQ(lines.size(), nonEmpty);  // the heading stands for the dropped line
    EXPECT_GE(PdfPages(), 2);
    EXPECT_EQ(window->PageHost->currentIndex(), kServicesPage);  // the shown page stays
}

TEST_F(Printing, AReviewedFilePrintsAsItStands) {
    const std::string reviewed = (dir / "160823_1.LNT").string();
    report::ReportPages saved;
    saved.line.b1Number = "0771 1234";
    ASSERT_FALSE(report::WriteReport(reviewed, saved, {2016, 8, 23, 10, 0, 0, 0}));
    window->Run().ReviewMode = true;
    window->Run().ReviewFile = reviewed;
    Print(kPrintText);
    const std::vector<std::string> lines = PdfLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "FileName, 160823_1.LNT");
    EXPECT_EQ(lines[1], "FileType, Lintor Test Report");
    EXPECT_EQ(lines.back().rfind("Validation,", 0), 0u);
    std::vector<std::string> unchanged;
    for (const std::string& l : SplitLines(ReadFileBytes(reviewed).value()))
        if (!TrimBlanks(l).empty()) unchanged.push_back(Squeezed(l));
    ASSERT_EQ(lines.size(), unchanged.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], unchanged[i]) << i;
    EXPECT_FALSE(fs::exists(dir / print::kPrintFileName));
}

TEST_F(Printing, AResultFileThatCannotBeWrittenPrintsNothing) {
    // An older print file stays, read-only: it must not print as the live results.
    const std::string old = (dir / print::kPrintFileName).string();
    ASSERT_FALSE(platform::ReplaceFile(old, "FileName, print.LNT\r\nOLD RESULTS\r\n"));
    ::chmod(old.c_str(), 0444);
    const QString prompt = Print(kPrintText);
    EXPECT_NE(prompt.indexOf("Nothing was printed"), -1) << prompt.toStdString();
    EXPECT_EQ(Files(), std::vector<std::string>{print::kPrintFileName});  // no PDF, not even a temporary one
}

// New empties the services page's speech number until a run configures the
// tester again; a report written meanwhile still holds the number of the
// defaults file.
TEST_F(Printing, AfterNewTheTextHoldsTheConfigurationsSpeechNumber) {
    window->Run().SpeechNumber = "0891112233";
    window->Run().ClearPages_Restart();
    ASSERT_EQ(window->Pages().services.speechNumber, "");
    Print(kPrintText);
    const std::vector<std::string> lines = PdfLines();
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[7], "Speech Number, 0891112233");
    report::ReportPages printed;
    ASSERT_TRUE(report::ReadReport((dir / print::kPrintFileName).string(), printed).accepted);
    EXPECT_EQ(printed.services.speechNumber, "0891112233");
    EXPECT_EQ(window->Pages().services.speechNumber, "");  // the page as New left it
}

// Prints without a printer on site: each keeps a file of its own, named by
// the date and time, and the message names it.
TEST_F(Printing, EveryPrintKeepsItsOwnFileAndNoneIsReplaced) {
    const QString firstPrompt = Print(kPrintText);  // both in the same second
    const QString first = Pdf();
    const QString secondPrompt = Print(kPrintForms);
    const QString second = Pdf();
    EXPECT_EQ(first.toStdString(), (dir / kFirstPrintName).string()) << firstPrompt.toStdString();
    EXPECT_EQ(second.toStdString(), (dir / kSecondPrintName).string()) << secondPrompt.toStdString();
    EXPECT_EQ(Files(), (std::vector<std::string>{kFirstPrintName, kSecondPrintName, print::kPrintFileName}));
    pdf = first;  // still the text
    ASSERT_GT(PdfLines().size(), 1u);
    EXPECT_EQ(PdfLines()[1], "FileType, Lintor Test Report");
    pdf = second;  // the pictures
    EXPECT_EQ(PdfPages(), 1);
    EXPECT_NE(Output("pdfimages", {"-list", Pdf()}).find("image"), std::string::npos);
}

// A print that could not be written whole (the disk filled up) leaves no
// torn file and takes no name: the next print gets the first one.
TEST_F(Printing, APrintCutShortLeavesNoFileAndTakesNoName) {
    constexpr rlim_t kFullAfterBytes = 4096;
    QString prompt;
    {
        testing_files::FileSizeLimit full(kFullAfterBytes);
        prompt = Print(kPrintForms);
    }
    EXPECT_NE(prompt.indexOf("Nothing was printed"), -1) << prompt.toStdString();
    EXPECT_EQ(Files(), std::vector<std::string>{});
    Print(kPrintForms);
    EXPECT_EQ(Files(), std::vector<std::string>{kFirstPrintName});
}

TEST_F(Printing, PicturesOfThePagesOnOneSheetWithTheFooterThenThePageShownBefore) {
    window->Run().LoadPage(kServicesPage);
    Print(kPrintForms);
    EXPECT_EQ(PdfPages(), 1);
    const std::vector<std::string> lines = PdfLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Live Test printed @ "), std::string::npos) << lines.back();
    EXPECT_EQ(window->PageHost->currentIndex(), kServicesPage);
    EXPECT_EQ(Output("pdfimages", {"-list", Pdf()}).find("image") != std::string::npos, true);

    window->Run().ReviewMode = true;
    window->Run().ReviewFile = "/somewhere/results/160823_1.LNT";
    window->Run().LoadPage(kBertPage);
    Print(kPrintForms);
    EXPECT_EQ(PdfLines().back(), "Filename : 160823_1.LNT");
    EXPECT_EQ(window->PageHost->currentIndex(), kBertPage);
}

// A page is printed without the ring around the focused control, which
// comes back once the pages are printed.
TEST_F(Printing, NoPageIsPrintedWithTheFocusRing) {
    SkinEveryWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == window.get(); }));
    QLineEdit* entry = window->FormStartUp->B1_Number_Entry;  // on the frame's blue: a yellow ring
    entry->setFocus(Qt::TabFocusReason);
    auto ringShown = [entry] {
        const QWidget* ring = entry->parentWidget()->findChild<QWidget*>("FocusRing", Qt::FindDirectChildrenOnly);
        return ring != nullptr && ring->isVisible();
    };
    ASSERT_TRUE(QTest::qWaitFor(ringShown));
    // As the desktop does, the window is active again once the dialog is answered.
    QString prompt;
    testing::OnNextModal([&](QWidget* dialog) {
        testing::AnswerNextMessageBox(nullptr, &prompt);
        QObject::connect(static_cast<QDialog*>(dialog), &QDialog::finished, window.get(),
                         [this] { window->activateWindow(); });
        dialog->findChild<QPushButton*>(QString("command1_%1").arg(kPrintForms))->click();
    });
    window->MnuPrint_click();
    pdf = prompt.mid(prompt.lastIndexOf(QChar('\n')) + 1);
    const QString prefix = QString::fromStdString((dir / "picture").string());
    Output("pdfimages", {"-png", Pdf(), prefix});
    const QImage linePage(prefix + "-000.png");
    ASSERT_FALSE(linePage.isNull());
    int yellow = 0;
    for (int y = 0; y < linePage.height(); ++y)
        for (int x = 0; x < linePage.width(); ++x) {
            const QColor c = linePage.pixelColor(x, y);
            // The ring's yellow as the PDF's compressed picture gives it back.
            constexpr int kRed = 170, kGreen = 200, kBlue = 170;
            if (c.red() > kRed && c.green() > kGreen && c.blue() < kBlue) ++yellow;
        }
    EXPECT_EQ(yellow, 0);
    // The window, active again after the print's message, has its focus back.
    EXPECT_EQ(window->focusWidget(), entry);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor(ringShown));
}

TEST_F(Printing, TallPagesStayInsideThePrintableArea) {
    window->resize(700, 2400);
    Print(kPrintForms);
    // The footer's box lies on the sheet.
    const std::string boxes = Output("pdftotext", {"-bbox", Pdf(), "-"});
    const auto page = boxes.find("<page width=\"");
    ASSERT_NE(page, std::string::npos);
    const double pageHeight = std::atof(boxes.c_str() + boxes.find("height=\"", page) + 8);
    const auto printed = boxes.find(">printed<");
    ASSERT_NE(printed, std::string::npos) << boxes;
    const std::size_t word = boxes.rfind("<word", printed);
    const double yMax = std::atof(boxes.c_str() + boxes.find("yMax=\"", word) + 6);
    EXPECT_GT(yMax, 0);
    EXPECT_LT(yMax, pageHeight);
}

TEST_F(Printing, AFailedPrintIsReported) {
    window->SetProgramDir(QString::fromStdString((dir / "gone").string()));  // no folder for the PDF
    const QString prompt = Print(kPrintForms);
    EXPECT_NE(prompt.indexOf("Nothing was printed"), -1) << prompt.toStdString();
    EXPECT_NE(prompt.indexOf("gone"), -1) << prompt.toStdString();  // where it should have gone
}

}  // namespace
}  // namespace lintor
