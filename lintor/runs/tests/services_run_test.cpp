/*
 * Runs ServicesRun against a scripted tester that writes each request into one string and takes
 * its answers from a queue, then compares that string, the recorded pauses and the page's result
 * cells with what is expected. Rows are ticked and replies queued before Run is called, because a
 * queued reply goes to whichever service request comes next. The tester and the run share one
 * LintorState, through which a test stops or aborts a run midway. The last two tests call the row
 * rules directly on a page, without a tester.
 */
#include "lintor/runs/services_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "lintor/runs/tests/tester_stub.h"

namespace lintor {
namespace {

// Supplementary rows come last in the run index, after the bearer services and teleservices, so
// kSup + 4 is page.supplementary[4].
constexpr int kSup = kBearerServiceCount + kTeleserviceCount;  // run index of Check3(0)

// A tester that writes each request as text and answers every wait from a
// queue of replies (a pass when the queue is empty).
struct ScriptedTester final : TesterStub {
    LintorState state;
    report::ServicesPage page;
    std::string calls;
    std::deque<ServiceReply> replies;
    ServiceReply current;
    std::string pauses;
    // Counts from 1, because the counter is raised before the comparison; -1 is never reached, so
    // by default no run is aborted.
    int abortAfterConfigurations = -1;
    int configurations = 0;
    bool stopOnService = false;  // the user stops the run while a service is asked

    bool SetConfiguration(const std::string& bus, std::int32_t noTerm, const std::string& b1, const std::string& b2,
                          const std::string& speech) override {
        calls += "cfg(" + bus + "," + std::to_string(noTerm) + "," + b1 + "," + b2 + "," + speech + ");";
        // The abort falls inside the numbered configuration: its text is already in calls, but
        // Answer then returns false, as if the wait had been broken off.
        if (++configurations == abortAfterConfigurations) state.AbortAll = true;
        return Answer(DVLC_SET_CONFIGURATION);
    }
    bool Service(std::int32_t kind) override {
        calls += "svc(" + std::to_string(kind) + ");";
        // Answer looks only at AbortAll, so the service during which the stop arrives still gets
        // its reply.
        if (stopOnService) state.StopTest = true;
        return Answer(DVLC_SERVICE);
    }
    bool Supplementary(std::int32_t code, std::int32_t bearer, const std::string& n, const std::string& s) override {
        calls += "sup(" + std::to_string(code) + "," + std::to_string(bearer) + "," + n + "," + s + ");";
        return Answer(DVLC_SUPPL_SERVICE);
    }
    // Only notes the length and returns at once, so a ten-second pause costs the test no time.
    void Delay(int ms) override { pauses += std::to_string(ms) + ","; }
    ServiceReply PairsReply() const override { return current; }
    std::string ReceivedNumber() const override { return "5551"; }

    // The wait for `job`: its answer, the next reply in the queue.
    bool Answer(int job) {
        // Checked before anything else changes: an aborted wait leaves LastJob, the current reply
        // and the queue as they were.
        if (state.AbortAll) return false;
        state.LastJob = static_cast<std::int16_t>(job);
        // A configuration takes no reply from the queue, so a test queues replies for its service
        // and supplementary requests only, however many configurations the run sends.
        if (job == DVLC_SET_CONFIGURATION) return true;
        // With an empty queue all four pairs read 1, a pass, so whichever pair a row reads it
        // passes.
        current = ServiceReply{{1, 1, 1, 1}, {}, ""};
        if (!replies.empty()) {
            current = replies.front();
            replies.pop_front();
        }
        return true;
    }

    ServicesRunInput Input() {
        ServicesRunInput in;
        in.busType = "S-Bus";
        in.layer2Protocol = report::kProtocolMultipoint;
        in.b1Number = "0123";
        in.b2Number = "0456";
        in.speechNumber = "789";
        in.supplementaryBearer.fill(1);
        return in;
    }

    void Tick(std::initializer_list<int> ks) {
        for (int k : ks) ServiceRowAt(page, k).checked = true;
    }
};

// Two ticked rows lead to a single sup request. Its bearer is 0 from row 4, although row 6 still
// has 1 from Input.
TEST(ServicesRun, IdentificationGroupIsOneRequestWithPairsByRow) {
    ScriptedTester s;
    s.Tick({kSup + 4, kSup + 6});
    ServicesRunInput in = s.Input();
    in.supplementaryBearer[4] = 0;  // the group takes the first ticked row's bearer
    s.replies.push_back({{0, 2, 0, 1}, {11, 12, 13, 14}, ""});
    ServicesRun run(s.state, s.page, s, {});
    ASSERT_TRUE(run.Run(in));
    EXPECT_EQ(s.calls, "cfg(S,1,0123,0456,789);sup(0,0,,);");
    // Row 4 takes pair B (2: fail with code 12), row 6 pair D (1: pass).
    EXPECT_EQ(s.page.supplementary[4].cell, (report::ResultCell{report::CellState::Fail, "Error 12"}));
    EXPECT_EQ(s.page.supplementary[6].cell.state, report::CellState::Pass);
    // Row 3 was not ticked, so it stays empty even though the shared reply carries four pairs.
    EXPECT_EQ(s.page.supplementary[3].cell.state, report::CellState::Empty);
    EXPECT_FALSE(run.PagePassed);
}

// The short numbers lose their leading zero: 0123 becomes 123 and 0456 becomes 456, while the
// speech number 789 stays the same. The full numbers must be configured again after the request,
// or later services would run under the short ones.
TEST(ServicesRun, ForwardingGroupRunsUnderShortNumbersThenRestoresThem) {
    ScriptedTester s;
    s.Tick({kSup + 8, kSup + 9});
    ServicesRunInput in = s.Input();
    // Turns the second field of each configuration from 1 to 0.
    in.anyTerminator = true;
    // Pairs A, B, C: row 9 reads A, row 8 reads C.
    s.replies.push_back({{1, 1, 0, 1}, {0, 0, 21, 0}, ""});
    ServicesRun run(s.state, s.page, s, {});
    ASSERT_TRUE(run.Run(in));
    EXPECT_EQ(s.calls,
              "cfg(S,0,0123,0456,789);cfg(S,0,123,456,789);sup(6,1,,);"
              "cfg(S,0,0123,0456,789);");
    EXPECT_EQ(s.page.supplementary[9].cell.state, report::CellState::Pass);
    // Pair C holds 0 rather than 2, and for a ticked row that is a failure too, shown with the
    // pair's code 21.
    EXPECT_EQ(s.page.supplementary[8].cell, (report::ResultCell{report::CellState::Fail, "Error 21"}));
}

// Five ticked rows give five requests and five pauses, one pause for each request. The first is 0;
// the failed svc(0) puts 10000 before svc(5), whose pass puts 100 before sup(1). Both number tests
// are followed by 10000 whether they pass or fail. The dial number goes out only with code 1 and
// the sub-address only with code 2; sup(8) carries neither.
TEST(ServicesRun, RequestsAndPausesInRunOrder) {
    ScriptedTester s;
    s.Tick({0, 5, kSup + 0, kSup + 1, kSup + 10});
    s.page.dialNumber = "0987";
    s.page.subAddressSend = "1234";
    s.replies = {{{2, 0, 0, 0}, {16, 0, 0, 0}, ""},  // bearer speech fails
                 {{1, 0, 0, 0}, {}, ""},             // telephony
                 {{1, 0, 0, 0}, {}, ""},             // M.S.N.
                 {{2, 0, 0, 0}, {3, 0, 0, 0}, "99"},  // sub-address
                 {{1, 0, 0, 0}, {}, ""}};
    ServicesRun run(s.state, s.page, s, {});
    ASSERT_TRUE(run.Run(s.Input()));
    EXPECT_EQ(s.calls, "cfg(S,1,0123,0456,789);svc(0);svc(5);sup(1,1,0987,);sup(2,1,,1234);sup(8,1,,);");
    // After a failure 10 s, after a pass 100 ms, after either number test 10 s.
    EXPECT_EQ(s.pauses, "0,10000,100,10000,10000,");
    EXPECT_EQ(s.page.receivedDigits, "5551");
    // The received sub-address is shown although its test failed.
    EXPECT_EQ(s.page.subAddressReceived, "99");
    EXPECT_EQ(s.page.bearer[0].cell, (report::ResultCell{report::CellState::Fail, "Error 16"}));
    EXPECT_EQ(s.page.supplementary[1].cell.state, report::CellState::Fail);
    EXPECT_EQ(s.page.supplementary[10].cell.state, report::CellState::Pass);
}

// The point-to-point protocol changes the request code from 1 to 10. The number field is empty
// because the page has no dial number here.
TEST(ServicesRun, MsnOnPointToPointUsesItsOwnCodeAndFailedMsnEmptiesDigits) {
    ScriptedTester s;
    s.Tick({kSup});
    s.page.receivedDigits = "old";
    s.replies.push_back({{2, 0, 0, 0}, {1, 0, 0, 0}, ""});
    ServicesRunInput in = s.Input();
    in.layer2Protocol = report::kProtocolPointToPoint;
    ServicesRun run(s.state, s.page, s, {});
    ASSERT_TRUE(run.Run(in));
    EXPECT_EQ(s.calls, "cfg(S,1,0123,0456,789);sup(10,1,,);");
    // The tester would still report 5551, so an empty field shows that a failed test neither reads
    // the digits nor keeps the old ones.
    EXPECT_EQ(s.page.receivedDigits, "");
    EXPECT_EQ(run.PauseMs, kPauseAfterNumberTestMs);
}

// The abort comes while the short numbers are being set. Neither the forwarding request, nor the
// restoring configuration, nor row 10 may follow, and Run returns false.
TEST(ServicesRun, NewDuringForwardingConfigurationSendsNothingMore) {
    ScriptedTester s;
    s.Tick({kSup + 7, kSup + 10});
    s.abortAfterConfigurations = 2;  // the short-number configuration
    ServicesRun run(s.state, s.page, s, {});
    EXPECT_FALSE(run.Run(s.Input()));
    EXPECT_EQ(s.calls, "cfg(S,1,0123,0456,789);cfg(S,1,123,456,789);");
}

// Unlike an abort, a stop lets Run return true: the first service keeps its result, the second is
// never requested, and the flag is reset so that it can't stop the next run.
TEST(ServicesRun, StopTestEndsAfterTheCurrentStep) {
    ScriptedTester s;
    s.Tick({0, 1});
    s.stopOnService = true;
    ServicesRun run(s.state, s.page, s, {});
    ASSERT_TRUE(run.Run(s.Input()));
    EXPECT_EQ(s.calls, "cfg(S,1,0123,0456,789);svc(0);");
    EXPECT_FALSE(s.state.StopTest);
    EXPECT_EQ(s.page.bearer[0].cell.state, report::CellState::Pass);
}

// An abort that is already set must be noticed before old results are cleared, so the earlier pass
// stays on the page.
TEST(ServicesRun, AbortAllBeforeTheRunTouchesNothing) {
    ScriptedTester s;
    s.Tick({0});
    s.page.bearer[0].cell.state = report::CellState::Pass;
    s.state.AbortAll = true;
    ServicesRun run(s.state, s.page, s, {});
    EXPECT_FALSE(run.Run(s.Input()));
    EXPECT_EQ(s.calls, "");
    EXPECT_EQ(s.page.bearer[0].cell.state, report::CellState::Pass);
}

// The line-type rules over defaults items with marker letters.
TEST(ServiceRules, EnablesByLineType) {
    std::array<std::string, kServiceCount> items;
    // Every item starts with 1, so a row can end up unticked only because the line type bars it;
    // that is why the loop expects enabled and checked to agree.
    items.fill("1");
    items[kSup + 13] = "1M";   // point-to-multipoint only
    items[kSup + 21] = "1P";   // point-to-point only
    items[kSup + 22] = "1MP";  // neither
    struct Case {
        const char* protocol;
        const char* caption;
        std::vector<int> disabled;
    };
    // Row 23 is barred in all three cases although its item has no letter. With an unknown line
    // type a single letter bars nothing, so rows 13 and 21 stay enabled, while row 0 is barred.
    const Case cases[] = {
        {"P-P", kMsnCaptionPointToPoint, {kSup + 13, kSup + 22, kSup + 23}},
        {"P-MP", kMsnCaptionMultipoint, {kSup + 21, kSup + 22, kSup + 23}},
        {"", kMsnCaptionUnknown, {kSup + 0, kSup + 22, kSup + 23}},
    };
    for (const Case& c : cases) {
        report::ServicesPage page;
        SetServiceDefaults(items, page);
        const ServiceEnables e = ApplyServiceEnables(c.protocol, items, page);
        EXPECT_EQ(e.msnCaption, c.caption) << c.protocol;
        for (int k = 0; k < kServiceCount; ++k) {
            const bool barred = std::find(c.disabled.begin(), c.disabled.end(), k) != c.disabled.end();
            EXPECT_EQ(e.enabled[k], !barred) << c.protocol << " " << k;
            EXPECT_EQ(ServiceRowAt(page, k).checked, !barred) << c.protocol << " " << k;
        }
    }
}

// Letters after the number are ignored, and text without a leading number counts as 0.
TEST(ServiceRules, DefaultsReadTheLeadingNumberAndClearEmptiesAll) {
    EXPECT_EQ(ServiceDefaultValue("1M"), 1);
    EXPECT_EQ(ServiceDefaultValue("0P"), 0);
    EXPECT_EQ(ServiceDefaultValue("x"), 0);
    report::ServicesPage page;
    page.tele[2].cell = {report::CellState::Fail, "t"};
    page.receivedDigits = "1";
    page.subAddressReceived = "2";
    ClearService(page, true);
    // Compared as a whole cell, so the text "t" has to go along with the state.
    EXPECT_EQ(page.tele[2].cell, report::ResultCell{});
    EXPECT_EQ(page.receivedDigits, "");
    EXPECT_EQ(page.subAddressReceived, "");
}

}  // namespace
}  // namespace lintor
