/*
 * Plays the line page's run against a tester that logs each request as text and answers from a
 * queue. The log is compared as one string, so it checks the order of configuration, layer checks
 * and data calls along with their arguments. Each case sets up tester and input through a small
 * script, then Run is judged by its return value, the log, the page's cells, the verdict and the
 * pause left behind.
 */
#include "lintor/runs/line_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "devlink/devlink.h"
#include "lintor/runs/tests/tester_stub.h"

namespace lintor {
namespace {

// A tester that writes each request as text and answers each data call from
// a queue of replies (a pass when the queue is empty).
struct ScriptedTester final : TesterStub {
    LintorState& state;
    report::LinePage& page;
    std::string calls;
    std::deque<TesterReply> replies;
    TesterReply current;
    report::CellState layer1 = report::CellState::Pass;  // as the message handler shows the layer check
    bool abortOnConfiguration = false;
    bool stopOnFirstCall = false;

    ScriptedTester(LintorState& s, report::LinePage& p) : state(s), page(p) {}

    bool SetConfiguration(const std::string& bus, std::int32_t noTermination, const std::string& b1,
                          const std::string& b2, const std::string& speech) override {
        calls += "cfg(" + bus + "," + std::to_string(noTermination) + "," + b1 + "," + b2 + "," + speech + ");";
        if (abortOnConfiguration) state.AbortAll = true;
        return !state.AbortAll;
    }
    bool LayerCheck(int job) override {
        calls += "layer(" + std::to_string(job) + ");";
        // The run judges layer 1 by this cell, not by a reply. The layer 2 cell is left as it was,
        // and the run still passes.
        if (job == DVLC_LAYER1) page.layer1 = {layer1, {}};
        return true;
    }
    bool DataCall(std::int32_t direction) override {
        calls += "call(" + std::to_string(direction) + ");";
        current = TesterReply{PASS_OK, 0};
        if (!replies.empty()) {
            current = replies.front();
            replies.pop_front();
        }
        // The call still returns true with its result, so the stopped run can record it before it
        // ends.
        if (stopOnFirstCall) state.StopTest = true;
        return true;
    }
    TesterReply Reply() const override { return current; }
};

struct LineCase {
    const char* name;
    void (*script)(ScriptedTester&, LineRunInput&);
    const char* calls;
    bool finished;
    bool passed;
    report::CellState b1b2, b2b1;
    int pauseMs;
};

using report::CellState;
// The bus goes by its first letter; the 1 after it is noTermination, which turns 0 when a
// terminator is ticked. The layer checks are jobs 5 and 6, and the calls go from B1 to B2 and then
// back.
constexpr const char* kBothCalls = "cfg(S,1,0123,0456,789);layer(5);layer(6);call(0);call(1);";

// pauseMs is the value at the end of the run, so the last call decides it: a failed first call
// followed by a pass leaves the pass pause, the reverse leaves the fail pause. An abort before the
// checks leaves it at 0.
const LineCase kCases[] = {
    {"all pass", [](ScriptedTester&, LineRunInput&) {}, kBothCalls, true, true, CellState::Pass, CellState::Pass,
     kPauseAfterPassMs},
    {"a failed layer check still calls, but the page fails",
     [](ScriptedTester& t, LineRunInput&) { t.layer1 = CellState::Fail; }, kBothCalls, true, false, CellState::Pass,
     CellState::Pass, kPauseAfterPassMs},
    {"a failed call shows its cause and the long pause; the way back is still called",
     [](ScriptedTester& t, LineRunInput&) { t.replies = {{PASS_FAILED_WITH_CODE, 16}}; }, kBothCalls, true, false,
     CellState::Fail, CellState::Pass, kPauseAfterPassMs},
    {"the way back failing leaves the long pause",
     [](ScriptedTester& t, LineRunInput&) { t.replies = {{PASS_OK, 0}, {PASS_FAILED, 3}}; }, kBothCalls, true, false,
     CellState::Pass, CellState::Fail, kPauseAfterFailMs},
    {"a stop after the first call ends the run there",
     [](ScriptedTester& t, LineRunInput&) { t.stopOnFirstCall = true; },
     "cfg(S,1,0123,0456,789);layer(5);layer(6);call(0);", true, true, CellState::Pass, CellState::Empty,
     kPauseAfterPassMs},
    {"a U interface with a terminator ticked",
     [](ScriptedTester&, LineRunInput& in) {
         in.busType = "U-Interface";
         in.anyTerminator = true;
     },
     "cfg(U,0,0123,0456,789);layer(5);layer(6);call(0);call(1);", true, true, CellState::Pass, CellState::Pass,
     kPauseAfterPassMs},
    {"an abort during the configuration ends the run before any check",
     [](ScriptedTester& t, LineRunInput&) { t.abortOnConfiguration = true; }, "cfg(S,1,0123,0456,789);", false, true,
     CellState::Empty, CellState::Empty, 0},
};

TEST(LineRunTest, RequestsAndResultsOfEachCase) {
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        LintorState state;
        report::LinePage page;
        ScriptedTester tester(state, page);
        LineRunInput input{"S-Bus", false, "0123", "0456", "789"};
        c.script(tester, input);
        // False at the start, although the aborted case expects true: the run sets it before the
        // checks begin and a failure takes it back.
        bool passed = false;
        int currentTest = -1;
        WatchedPause pause;
        int calls = 0, ends = 0;
        LineRunView view{[&calls](int) { ++calls; }, [&ends] { ++ends; }, {}};
        LineRun run(state, page, tester, {&passed, &currentTest, &pause}, view);

        EXPECT_EQ(run.Run(input), c.finished);
        EXPECT_EQ(tester.calls, c.calls);
        EXPECT_EQ(passed, c.passed);
        EXPECT_EQ(page.b1b2.state, c.b1b2);
        EXPECT_EQ(page.b2b1.state, c.b2b1);
        EXPECT_EQ(static_cast<int>(pause), c.pauseMs);
        EXPECT_EQ(calls, ends);  // every blinking call cell stops blinking
    }
}

TEST(LineRunTest, AFailedCallCarriesItsCauseText) {
    LintorState state;
    report::LinePage page;
    ScriptedTester tester(state, page);
    tester.replies = {{PASS_FAILED_WITH_CODE, 16}};
    bool passed = false;
    int currentTest = -1;
    WatchedPause pause;
    // No view hooks are set, so the run must work without them.
    LineRun run(state, page, tester, {&passed, &currentTest, &pause}, {});
    ASSERT_TRUE(run.Run({"S-Bus", false, "1", "2", "3"}));
    EXPECT_EQ(page.b1b2.tag, "Error 16");
    // The index has gone past both calls, so the failed first one did not end the run.
    EXPECT_EQ(currentTest, kDataCallCount);
}

}  // namespace
}  // namespace lintor
