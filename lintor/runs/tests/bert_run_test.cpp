/*
 * Drives the bit error run against a scripted tester, with no window and no device link.
 * ScriptedBert owns the state, page and flags the run shares and a queue of reports; its requests
 * and waits go through Pump, which answers a pending configuration first and then hands over
 * reports until the wait's condition or AbortAll holds. A test fills the queue, calls Run and
 * reads back messages, verdict, cells and requests. Two tables beside it check how page choices
 * become request arguments and how stored cell values become looks.
 */
#include "lintor/runs/bert_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "lintor/runs/tests/tester_stub.h"
#include "lintor/pages/report.h"
#include "lintor/runs/cut_short.h"

namespace lintor {
namespace {

// One bit error record as the message handler leaves it: LastJob 11, the
// record copy, and on a pass the figures in the cells.
struct Report {
    std::int32_t pass;
    std::int32_t code;
    std::string errors;
    std::string time;
    bool stopAfter = false;  // the user stops the test once it is handled
};

Report Interim(std::string errors, std::string time) {
    return {PASS_OK, RESULT_BERT_INTERIM_LOCATION, std::move(errors), std::move(time)};
}
Report FinalPass(std::string errors, std::string time) { return {PASS_OK, 0x20B02, std::move(errors), std::move(time)}; }

// A tester that plays the script as the window's waits would pump it: the
// configuration's answer, then one report per pumped message.
struct ScriptedBert final : TesterStub {
    LintorState state;
    report::BertPage page;
    bool autoTest = false;
    // The flags start true, so a false one afterwards shows that the run itself took it away.
    std::array<bool, report::kPageRunFlagCount> passed{true, true, true, true};
    bool runFlag = false, inProgress = false, nextEnabled = false;
    bool configPending = false;
    bool abortWhenDry = false;  // New once the script ran dry with no report pending
    bool abortAtRequest = false;  // New while the test's request waits for its first report
    std::deque<Report> reports;
    TesterReply current;
    std::vector<int> messages;
    std::vector<BertArguments> requests;
    std::string configuration;

    // These are pointers into this object, in the order the run's struct expects, so the tester
    // has to outlive the run.
    BertRunShared Shared() { return {&autoTest, &passed, &runFlag, &inProgress, &nextEnabled}; }

    BertRunView View() {
        BertRunView v;
        v.message = [this](int entry) { messages.push_back(entry); };
        v.testActive = [](bool) {};
        v.inputsEnabled = [](bool) {};
        return v;
    }

    bool SetConfiguration(const std::string& bus, std::int32_t noTerm, const std::string& b1, const std::string& b2,
                          const std::string& speech) override {
        configuration = bus + "," + std::to_string(noTerm) + "," + b1 + "," + b2 + "," + speech;
        configPending = true;
        Pump([this] { return state.LastJob == DVLC_SET_CONFIGURATION; });
        return !state.AbortAll;
    }
    bool BitErrorTest(const BertArguments& a) override {
        // The flag must be up before the request goes out, because an abort can come while this
        // call still waits.
        EXPECT_TRUE(inProgress);
        requests.push_back(a);
        if (abortAtRequest) state.AbortAll = true;
        AwaitBitErrorReport();
        return !state.AbortAll;
    }
    void AwaitBitErrorReport() override {
        // LastJob is not cleared here: the run has to clear it once it has handled a report, or
        // this wait would return at once with the old one.
        Pump([this] { return state.LastJob == DVLC_BERT || state.StopTest; });
    }
    TesterReply Reply() const override { return current; }

    // Pumps messages until `done` holds or AbortAll is set.
    void Pump(const std::function<bool()>& done) {
        // LastJob 0 shows that the last report has been handled. With an empty queue even the
        // configuration's wait would end here, so the tests that set abortWhenDry queue a report
        // first.
        if (abortWhenDry && reports.empty() && state.LastJob == 0) {
            state.AbortAll = true;
            return;
        }
        while (!done() && !state.AbortAll) {
            if (configPending) {
                configPending = false;
                current = {PASS_OK, 0};
                // 3 has to match DVLC_SET_CONFIGURATION, for which SetConfiguration waits;
                // otherwise the loop would run on into the reports.
                state.LastJob = 3;
                continue;
            }
            // Without this the loop would spin for ever on an empty queue; AbortAll gets the run
            // out so that the test can fail and finish.
            if (reports.empty()) {
                ADD_FAILURE() << "the run waits beyond the script";
                state.AbortAll = true;
                return;
            }
            const Report r = reports.front();
            reports.pop_front();
            current = {r.pass, r.code};
            // A failed record brings no figures, so the cells keep those of the report before it.
            if (r.pass == PASS_OK) {
                page.g821[0] = r.errors;
                page.g821[1] = r.time;
            }
            state.LastJob = DVLC_BERT;
            // The stop is set together with the report, so the run finds both when its wait
            // returns.
            if (r.stopAfter) state.StopTest = true;
        }
    }

    BertRunInput Input() {
        BertRunInput in;
        in.busType = "U-Bus";
        in.b1Number = "0123";
        in.b2Number = "0456";
        in.speechNumber = "789";
        in.robotNumber = "0800 555";
        return in;
    }
};

TEST(BertArguments, MapOfThePageChoices) {
    struct Case {
        std::array<int, 4> combos;  // time, channel, bearer, pattern
        std::string destination;
        BertArguments expected;
    };
    // The expected fields are channel, bearer, time, pattern, user pattern and number, while the
    // combos run time, channel, bearer, pattern. Channel choices 0, 1, 2 become 1, 2, 0 and bearer
    // choices 0, 1 become 1, 0; the pattern goes through unchanged. Time choice 3 takes userTime,
    // and 4 gives 00:00. The number is the text after an equals sign, or the whole text if there
    // is none, with its spaces dropped: B2 = 0123 456 gives 0123456.
    const Case cases[] = {
        {{0, 2, 1, 0}, "12 34", {0, 0, "00:01", 0, "0000000100000000", "1234"}},
        {{1, 0, 0, 1}, "B2 = 0123 456", {1, 1, "00:15", 1, "0000000100000000", "0123456"}},
        {{2, 1, 1, 2}, kLoopBackRobotEntry, {2, 0, "01:00", 2, "0000000100000000", "0800555"}},
        {{3, 1, 0, 2}, "  User = 55 5 ", {2, 1, "02:05", 2, "0000000100000000", "555"}},
        {{4, 0, 1, 2}, " free text ", {1, 0, "00:00", 2, "0000000100000000", "freetext"}},
    };
    for (const Case& c : cases) {
        report::BertPage page;
        for (int i = 0; i < 4; ++i) page.combos[i].selected = c.combos[i];
        page.userTime = "02:05";
        page.destination = c.destination;
        EXPECT_EQ(BertArgumentsOf(page, "0800 555"), c.expected) << c.destination;
    }
}

struct RunCase {
    const char* name;
    int timeChoice;
    std::vector<Report> reports;
    std::vector<int> messages;
    bool passed;
    bool runFlag;
    std::string errorsCell;
};

TEST(BertRun, EndsOnTheFinalReportAndJudgesIt) {
    // A test that reaches its final report passes only without errors: 3 errors fail even a
    // PASS_OK record. A user's stop depends on the time choice: with choice 1 it gives message 5,
    // no pass and no run flag, while with choice 4 the test has no set end, so a stop with 0
    // errors counts as a full pass.
    const RunCase cases[] = {
        // An interim report at 0 s shows the set time as the remaining time.
        {"interim then pass", 0, {Interim("5", "00:01:00"), FinalPass("0", "00:01:00")}, {10}, true, true, "0"},
        {"pass with errors", 0, {Interim("0", "00:00:30"), FinalPass("3", "00:01:00")}, {11}, false, true, "3"},
        {"ended early", 0, {Interim("0", "00:00:30"), {PASS_FAILED_WITH_CODE, RESULT_BERT_ENDED_EARLY, "", ""}},
         {11}, false, true, kG821FailedCaption},
        {"refused", 0, {{PASS_FAILED_WITH_CODE, 16, "", ""}}, {11}, false, true, kG821FailedCaption},
        {"failed at once", 0, {{PASS_FAILED, 0, "", ""}}, {11}, false, true, kG821FailedCaption},
        {"timed stopped", 1, {{PASS_OK, RESULT_BERT_INTERIM_LOCATION, "0", "00:14:00", true}}, {5}, false, false, "0"},
        {"continuous stopped", 4, {{PASS_OK, RESULT_BERT_INTERIM_LOCATION, "0", "00:03:00", true}}, {10}, true, true,
         "0"},
    };
    for (const RunCase& c : cases) {
        ScriptedBert s;
        s.page.combos[kBertTimeCombo].selected = c.timeChoice;
        s.reports.assign(c.reports.begin(), c.reports.end());
        BertRun run(s.state, s.page, s.Shared(), s, s.View());
        ASSERT_TRUE(run.Run(s.Input())) << c.name;
        // A run that ends too early would leave reports in the queue.
        EXPECT_TRUE(s.reports.empty()) << c.name;
        EXPECT_EQ(s.messages, c.messages) << c.name;
        EXPECT_EQ(s.passed[kBertPage], c.passed) << c.name;
        EXPECT_EQ(s.runFlag, c.runFlag) << c.name;
        EXPECT_EQ(s.page.g821[kG821Errors], c.errorsCell) << c.name;
        EXPECT_FALSE(s.inProgress) << c.name;
        EXPECT_EQ(s.configuration, "U,-1,0123,0456,789") << c.name;
    }
}

TEST(BertRun, FailedFinalReportMarksErrorsAndKeepsTheOtherFigures) {
    ScriptedBert s;
    s.reports = {Interim("2", "00:00:20"), {PASS_FAILED_WITH_CODE, RESULT_BERT_ENDED_EARLY, "", ""}};
    BertRun run(s.state, s.page, s.Shared(), s, s.View());
    ASSERT_TRUE(run.Run(s.Input()));
    // The fail look carries the text of the reply's code, while the time cell keeps the figure of
    // the interim report and gets no look.
    EXPECT_EQ(run.looks[kG821Errors], (report::ResultCell{report::CellState::Fail, "Error 260"}));
    EXPECT_EQ(s.page.g821[1], "00:00:20");
    EXPECT_EQ(run.looks[1].state, report::CellState::Empty);
}

// A refusal and a test that failed at once (PassA 0) look the same.
TEST(BertRun, RefusalFailsAllSevenCells) {
    for (const std::int32_t pass : {PASS_FAILED_WITH_CODE, PASS_FAILED}) {
        ScriptedBert s;
        s.reports = {{pass, 16, "", ""}};
        BertRun run(s.state, s.page, s.Shared(), s, s.View());
        ASSERT_TRUE(run.Run(s.Input()));
        for (int i = 0; i < report::kG821Count; ++i) {
            EXPECT_EQ(s.page.g821[i], kG821FailedCaption) << pass;
            EXPECT_EQ(run.looks[i], (report::ResultCell{report::CellState::Fail, "Error 16"})) << pass;
        }
        EXPECT_EQ(run.PauseMs, 10000) << pass;
    }
}

// Values without a run behind them (New, a saved report) give the looks:
// only a cell holding the cross is crossed, and all seven crossed is a test
// that did not end.
TEST(BertLooksOfValues, OnlyTheCrossIsCrossedAndAllSevenSayTheTestDidNotEnd) {
    using Values = std::array<std::string, report::kG821Count>;
    const std::string x = kG821FailedCaption;
    const report::ResultCell notFinished{report::CellState::Fail, std::string(kCutShortInReport) + report::kHelpSuffix};
    const report::ResultCell crossed{report::CellState::Fail, ""};
    const report::ResultCell plain{};
    struct Case {
        const char* name;
        Values values;
        std::array<report::ResultCell, report::kG821Count> looks;
    };
    // One cross marks its own cell and has no text. Seven crosses are read as a test that did not
    // end, so each cell then carries the cut short text, whether the test was interrupted or
    // refused.
    const Case cases[] = {
        {"cleared by New", {}, {}},
        {"passed", {"0", "00:01:00", "0.00 E-0", "0%", "0%", "0%", "0%"}, {}},
        {"cut short or refused", {x, x, x, x, x, x, x},
         {notFinished, notFinished, notFinished, notFinished, notFinished, notFinished, notFinished}},
        {"final report failed", {x, "00:00:20", "0.00 E-0", "0%", "0%", "0%", "0%"},
         {crossed, plain, plain, plain, plain, plain, plain}},
    };
    for (const Case& c : cases) EXPECT_EQ(G821LooksOf(c.values), c.looks) << c.name;
}

TEST(BertRun, AutomaticTestShowsOnlyTheOverallVerdict) {
    for (const bool lineFailed : {false, true}) {
        ScriptedBert s;
        s.autoTest = true;
        // The bit error test passes in both rounds, so the flag left by the line page alone
        // decides the message.
        s.passed[kLinePage] = !lineFailed;
        s.reports = {FinalPass("0", "00:01:00")};
        BertRun run(s.state, s.page, s.Shared(), s, s.View());
        ASSERT_TRUE(run.Run(s.Input()));
        EXPECT_EQ(s.messages, std::vector<int>{lineFailed ? kMessageAutoTestFailed : kMessageAutoTestPassed});
    }
}

TEST(BertRun, StopBeforeTheStartSendsNothingAndAbortReturnsAtTheWait) {
    ScriptedBert s;
    s.state.StopTest = true;
    BertRun run(s.state, s.page, s.Shared(), s, s.View());
    // A stop is an ordinary end, so Run returns true; the abort further down gives false.
    ASSERT_TRUE(run.Run(s.Input()));
    EXPECT_TRUE(s.requests.empty());
    EXPECT_EQ(s.configuration, "");

    ScriptedBert a;
    a.reports = {Interim("0", "00:00:10")};  // then the script runs dry: New
    a.abortWhenDry = true;
    BertRun aborted(a.state, a.page, a.Shared(), a, a.View());
    EXPECT_FALSE(aborted.Run(a.Input()));
    // An aborted run says nothing to the user.
    EXPECT_TRUE(a.messages.empty());
    ASSERT_EQ(a.requests.size(), 1u);
    EXPECT_EQ(a.requests[0].time, "00:01");
}

// New or Exit ends the run at whichever wait it is in; no test is then left
// outstanding, or the abort of a later run would send Break into its job.
TEST(BertRun, AnAbortAtAnyWaitLeavesNoTestOutstanding) {
    struct Case {
        const char* name;
        bool atRequest;
        std::vector<Report> reports;
    };
    const Case cases[] = {
        {"at the request", true, {}},
        {"between reports", false, {Interim("0", "00:00:10")}},
    };
    for (const Case& c : cases) {
        ScriptedBert s;
        // Either the abort comes before the first report of the request, or after the queued one
        // has been handled.
        s.abortAtRequest = c.atRequest;
        s.abortWhenDry = !c.atRequest;
        s.reports.assign(c.reports.begin(), c.reports.end());
        BertRun run(s.state, s.page, s.Shared(), s, s.View());
        EXPECT_FALSE(run.Run(s.Input())) << c.name;
        EXPECT_EQ(s.requests.size(), 1u) << c.name;
        EXPECT_FALSE(s.inProgress) << c.name;
    }
}

}  // namespace
}  // namespace lintor
