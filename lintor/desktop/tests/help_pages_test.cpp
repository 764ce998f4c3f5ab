/*
 * Checks which page a help reference opens and what is reported when none can be. The Help tests
 * work on a private copy of the web pages, which they may change or delete, and replace the
 * browser with a function that records the address. The HelpBrowser test starts real processes in
 * the browser's place.
 */
#include "lintor/desktop/help_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <filesystem>
#include <fstream>

#include "lintor/desktop/help_browser.h"
#include "lintor/session/reference_tables.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("lintor_helppages_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::copy(fs::path(LINTOR_DATA_DIR) / "webpages", dir_ / "webpages");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The opener holds this fixture's address, so the pages object must not outlive the test.
    HelpPages Pages() {
        return HelpPages(QString::fromStdString(dir_.string()), [this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
    }
    fs::path dir_;
    std::vector<QUrl> opened_;
};

TEST_F(Help, OpensTheLinkedPageInTheBrowser) {
    HelpPages help = Pages();
    EXPECT_TRUE(help.ShowHelpRef(kHelpMain));
    EXPECT_TRUE(help.ShowCauseHelp(16));
    // Stops here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(QString::fromStdString((dir_ / "webpages" / "main.htm").string())));
    // The path and the fragment are compared apart, because toLocalFile leaves the "c16" out.
    EXPECT_EQ(opened_[1].toLocalFile(), QString::fromStdString((dir_ / "webpages" / "causes.htm").string()));
    EXPECT_EQ(opened_[1].fragment(), "c16");
}

TEST_F(Help, NothingOpensWithoutARowOrOutsideTheWebPages) {
    // This replaces the whole copied index, leaving rows 5 and 6 only, so 7 has no row. The stream
    // is a temporary and closes at the end of the statement, before the page is read.
    std::ofstream(dir_ / "webpages" / "HTML_HELP_REF.htm")
        << "<tr>\r\n<td>Ref #5</td>\r\n<td><a href=\"../../etc/passwd\">x</a></td>\r\n</tr>\r\n"
        << "<tr>\r\n<td>Ref #6</td>\r\n<td><a href=\"https://example.com/\">x</a></td>\r\n</tr>\r\n";
    HelpPages help = Pages();
    EXPECT_FALSE(help.ShowHelpRef(5));
    EXPECT_FALSE(help.ShowHelpRef(6));
    EXPECT_FALSE(help.ShowHelpRef(7));
    EXPECT_FALSE(help.ShowCauseHelp(12));  // no such cause row
    fs::remove(dir_ / "webpages" / "CAUSE_HELP_REF.htm");
    EXPECT_FALSE(help.ShowCauseHelp(16));  // the index page is missing
    EXPECT_TRUE(opened_.empty());
}

TEST_F(Help, APageThatCannotBeShownIsNamedAndAMissingIndexToo) {
    std::vector<QString> failed;
    HelpPages help(
        QString::fromStdString(dir_.string()), [](const QUrl&) { return false; },
        [&](const QString& file) { failed.push_back(file); });
    EXPECT_FALSE(help.ShowHelpRef(kHelpMain));
    EXPECT_FALSE(help.ShowHelpRef(12345));  // no row: nothing opens and nothing is said
    fs::remove(dir_ / "webpages" / "CAUSE_HELP_REF.htm");
    EXPECT_FALSE(help.ShowCauseHelp(16));
    const QString webPages = QString::fromStdString((dir_ / "webpages").string());
    // Three calls fail but two names are expected: the page the opener refused and the deleted
    // index, in that order.
    EXPECT_EQ(failed, (std::vector<QString>{webPages + "/main.htm", webPages + "/CAUSE_HELP_REF.htm"}));
}

TEST(HelpBrowser, AnOpenerThatCannotStartOrGivesUpIsReported) {
    testing::EnsureApplication();
    constexpr int kLimitMs = 10000;
    struct Case {
        const char* opener;
        bool reported;
    };
    // The first opener cannot start, "false" starts and exits with a failure, and "true" exits
    // with success and must not be reported.
    for (const Case& c : {Case{"/nonexistent/opener", true}, Case{"false", true}, Case{"true", false}}) {
        SCOPED_TRACE(c.opener);
        QString reported;
        // The pointer turns null when the process object is deleted, which the loop below takes as
        // the end. Deletion and reports need the event loop, so the loop keeps it turning for at
        // most ten seconds.
        QPointer<QProcess> process = OpenInBrowser(
            QUrl::fromLocalFile("/program/webpages/main.htm"), [&](const QString& file) { reported = file; }, c.opener);
        QElapsedTimer clock;
        clock.start();
        while (!process.isNull() && clock.elapsed() < kLimitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(process.isNull()) << "the opener's process did not end";
        EXPECT_EQ(reported, c.reported ? "/program/webpages/main.htm" : "");
    }
}

}  // namespace
}  // namespace lintor
