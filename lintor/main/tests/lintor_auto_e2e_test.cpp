// The automatic test as the user starts it: the Auto Test button, "Run Full
// Auto Test" on a stored pattern, then pages 1 to 3 in a row through the
// real device-link pair against the tester emulator, ending with the
// overall verdict.
#include <gtest/gtest.h>

#include "lintor/main/tests/lintor_auto_e2e_fixture.h"

namespace lintor {
namespace {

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
