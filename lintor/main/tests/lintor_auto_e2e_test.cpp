// The automatic test as the user starts it: the Auto Test button, "Run Full
// Auto Test" on a stored pattern, then pages 1 to 3 in a row through the
// real device-link pair against the tester emulator, ending with the
// overall verdict.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <fstream>

#include "lintor/main/auto_patterns.h"
#include "lintor/main/tests/lintor_e2e_fixture.h"

namespace lintor {
namespace {

// After the connection every pause of the run is cut further: the 10 s
// pause after a failed step then takes 200 ms.
constexpr double kRunTimeScale = 0.02;
constexpr std::uint8_t kFailingKind = 0;  // the first bearer service's block byte
constexpr int kOneMinute = 0;             // the bit error page's first "Test Time"
constexpr const char* kPatternTitle = "Two bearers, one minute";

class AutoTestEndToEnd : public LintorEndToEnd {
protected:
    // A pattern of two bearer services and a one-minute bit error test to
    // the B2 number, as the dialog would have saved it.
    void StorePattern() {
        report::ReportPages pages = window_->Pages();
        pages.services.bearer[0].checked = pages.services.bearer[1].checked = true;
        pages.bert.combos[0].selected = kOneMinute;
        pages.bert.destination = "B2 = 04567";
        const QDir dat(QDir(TheFolders().program.path()).filePath(patterns::kPatternFolder));
        ASSERT_TRUE(dat.mkpath("."));
        const std::string file = patterns::PatternFileName(1);
        std::ofstream(dat.filePath(QString::fromStdString(file)).toStdString(), std::ios::binary)
            << patterns::ComposePatternFile(pages);
        ASSERT_FALSE(patterns::WriteIndex(dat.filePath(patterns::kIndexFileName).toStdString(),
                                          {{kPatternTitle, "17/12/2026 09:30:00", "", file}}));
    }
    // The Auto Test button, then "Run Full Auto Test" in the dialog; returns
    // when the chain has ended. Keeps the pages that ran under "Abort Auto
    // Test", in the order their records came.
    void RunFullAutoTest() {
        autoPages_.clear();
        window_->onRecord = [this](std::intptr_t) {
            const RunControl& run = window_->Run();
            if (run.RunTest.caption == kAbortAutoTestCaption &&
                (autoPages_.empty() || autoPages_.back() != run.CurrentPage))
                autoPages_.push_back(run.CurrentPage);
        };
        QString dialog;
        testing::OnNextModal([&](QWidget* modal) {
            dialog = modal->objectName();
            modal->findChild<QPushButton*>("command5")->click();
        });
        window_->toolbar.BtnEnh1[kToolAuto]->click();
        window_->onRecord = nullptr;
        EXPECT_EQ(dialog, "FormAuto");
    }
    std::vector<int> autoPages_;
};

TEST_F(AutoTestEndToEnd, RunsThePagesInARowAndEndsWithTheVerdict) {
    struct Case {
        const char* name;
        std::function<void(TesterScript&)> script;
        int verdict;
        report::CellState firstService = report::CellState::Pass;
    };
    const std::vector<Case> cases{
        {"all passed", {}, kMessageAutoTestPassed},
        {"a service failed", [](TesterScript& s) { s.service.byKind[kFailingKind] = Verdict::Fails(47); },
         kMessageAutoTestFailed, report::CellState::Fail},
        {"layer 1 failed", [](TesterScript& s) { s.layer1.verdict = Verdict::Fails(0x11); }, kMessageAutoTestFailed},
        {"layer 2 failed", [](TesterScript& s) { s.layer2.verdict = Verdict::Fails(0x11); }, kMessageAutoTestFailed},
    };
    StorePattern();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiTime::SetScale(kTimeScale);
        window_->Run().ClearPages_Restart();  // no run flags, no question before the dialog
        StartTester();
        ASSERT_TRUE(Connect());
        messages_.clear();
        tester_->UpdateScript([&](TesterScript& s) {
            s.bitError.runToSetTime = true;  // each test ends at its set time
            if (c.script) c.script(s);
        });
        GuiTime::SetScale(kRunTimeScale);
        RunFullAutoTest();

        EXPECT_EQ(autoPages_, (std::vector<int>{kLinePage, kServicesPage, kBertPage}));
        EXPECT_EQ(messages_, std::vector<int>{c.verdict});
        const report::ReportPages& pages = window_->Pages();
        for (int page : {kLinePage, kServicesPage, kBertPage}) EXPECT_TRUE(pages.pageRunFlags[page]) << page;
        EXPECT_EQ(pages.services.bearer[0].cell.state, c.firstService);
        EXPECT_EQ(pages.services.bearer[1].cell.state, report::CellState::Pass);
        EXPECT_EQ(pages.bert.g821[0], "0");
        EXPECT_EQ(window_->statusStrip.Label1[0]->text(), kPatternTitle);
        EXPECT_EQ(DataCalls(), 3);  // two calls on page 1, the bit error test on page 3
        const RunControl& run = window_->Run();
        EXPECT_EQ(run.CurrentPage, kBertPage);
        EXPECT_FALSE(run.AutoTest);
        EXPECT_FALSE(run.TestRunning);
        EXPECT_TRUE(run.RunTest.enabled);
        EXPECT_EQ(run.RunTest.caption, run.RunTestCaption);
        EXPECT_TRUE(run.toolbarEnabled[kToolAuto]);
        window_->Dll().StopTestThread();
        tester_.reset();
    }
}

}  // namespace
}  // namespace lintor
