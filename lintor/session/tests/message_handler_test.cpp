/*
 * Checks how MessageHandler spreads fetched records over the report pages, the shared state and
 * the hooks to the user interface. The fixture's Deliver queues a record in the fake library and
 * handles its message at once, so each test reads as a list of deliveries with checks between
 * them. Hooks only collect what they are given. Many tests preset LastJob and watch whether it
 * changes, because an awaited answer is marked there while other records must leave it alone.
 */
#include "lintor/session/message_handler.h"

#include <gtest/gtest.h>

#include <optional>

#include "lintor/session/layer_displays.h"
#include "testing/fake_devlink/fake_control.h"
#include "lintor/pages/value_indication.h"

namespace lintor {
namespace {

using report::CellState;
using report::Indication;
using testing::Record;

// The handler over the fake device link; records are queued and handled
// on the test's thread, one message at a time.
class Handler : public ::testing::Test {
protected:
    void SetUp() override {
        // Hands the library the sink for its messages; the tests post only after this.
        dll.StartTestThread(&posts.sink);
        // The limits are chosen so that tests can hit both ends: S bus 30 to 42, U bus 80 to 100,
        // level -3 to 3.
        limits.UBusLow = 80;
        limits.UBusHigh = 100;
        limits.SBusLow = 30;
        limits.SBusHigh = 42;
        limits.LevelLow = -3;
        limits.LevelHigh = 3;
        tables.CauseTexts[16] = "Normal call clearing";
        tables.BearerNames[0] = "Speech";
        tables.BearerNames[1] = "Unrestricted digital";
        // Only numbers 0 and 1 have a name, so bearer 2 is the first unknown one in the incoming
        // call test.
        tables.BearerNameCount = 2;
        handler.SetReferenceData(limits, tables);
        handler.hooks.showInvalid = [&](const std::string& prompt) { invalid.push_back(prompt); };
        handler.hooks.showIncoming = [&](int index, const IncomingCall& call) { incoming.emplace_back(index, call); };
        // A fixed time lets a whole IncomingCall be compared, its time included.
        handler.hooks.dateTimeNow = [] { return std::string("17/12/2026 10:00"); };
        handler.hooks.beginConversion = [&](const std::string& path) { conversions.push_back(path); };
        handler.hooks.conversionStep = [&] { ++conversionSteps; };
        handler.hooks.linkLost = [&] { ++linksLost; };
    }
    // Posts and handles in one step. A null record stands for a request refused without one, and
    // the pump is counted on each run.
    MessageStep Deliver(std::intptr_t job, const ResultRecord* r) {
        fake.post(static_cast<std::int32_t>(job), r);
        return handler.Handle(job, [&] { ++pumps; });
    }
    MessageStep Deliver(std::intptr_t job, std::int32_t pass, std::vector<std::string> texts, std::string path = "") {
        // The records built here carry code 16, the one cause that SetUp gives a text, so a failed
        // result has a known message.
        ResultRecord r = Record(pass, 16, std::move(texts), std::move(path));
        return Deliver(job, &r);
    }

    // The order matters: binding precedes dll, and handler is built from state, dll and pages,
    // which must exist before it.
    testing::FakeControl fake{FAKE_DEVLINK};
    DevLinkBinding binding{FAKE_DEVLINK};
    Test_Dll dll{binding};
    testing::Posts posts;
    LintorState state;
    report::ReportPages pages;
    MessageHandler handler{state, dll, pages};
    Defaults limits;
    ReferenceTables tables;
    std::vector<std::string> invalid;
    std::vector<std::pair<int, IncomingCall>> incoming;
    std::vector<std::string> conversions;
    int conversionSteps = 0, linksLost = 0, pumps = 0;
};

TEST_F(Handler, EachJobReachesItsTarget) {
    // Held in an optional so that the wait can be ended in the middle of the test by reset.
    std::optional<AwaitedJob> awaitingBert(std::in_place, state, DVLC_BERT);
    state.LastJob = 42;
    // Eight texts are sent and the table takes "a" to "g"; "h" does not belong to it.
    Deliver(DVLC_BERT, PASS_OK, {"a", "b", "c", "d", "e", "f", "g", "h"});
    EXPECT_EQ(pages.bert.g821, (std::array<std::string, report::kG821Count>{"a", "b", "c", "d", "e", "f", "g"}));
    Deliver(DVLC_BERT, PASS_FAILED, {"x"});  // an interim failure changes nothing
    EXPECT_EQ(pages.bert.g821[0], "a");
    EXPECT_EQ(state.LastJob, DVLC_BERT);

    // The list is stored even with a failed pass value, unlike the bit error report above.
    Deliver(DVLC_UPLOAD_TEST_RESULT_LIST, PASS_FAILED, {"1 used", "", "3 free"});
    EXPECT_EQ(handler.StoredTests[0], "1 used");
    EXPECT_EQ(handler.StoredTests[2], "3 free");
    EXPECT_EQ(handler.StoredTests[9], "");
    Deliver(DVLC_CLEAR_TEST_RESULT, PASS_OK, {"1 free"});
    EXPECT_EQ(handler.StoredTests[0], "1 free");
    awaitingBert.reset();

    state.LastJob = 42;
    // The uploaded file's path goes straight to the conversion hook, and the step record that
    // follows only counts up.
    Deliver(DVLC_UPLOADTR_TEST_RESULT, PASS_OK, {}, "/p/Corvane_Lintor_Tests/1 used.VTM");
    EXPECT_EQ(conversions, std::vector<std::string>{"/p/Corvane_Lintor_Tests/1 used.VTM"});
    Deliver(DVLC_COMVERV_VTM2LNT, PASS_CONVERSION_STATE, {});
    EXPECT_EQ(conversionSteps, 1);
    EXPECT_EQ(state.LastJob, 42);  // nobody waits for a conversion step

    state.LastJob = 42;
    // Recognisable words as start values show which of the three numbers a record replaces and
    // which it keeps.
    handler.Status = {"called", "connected", "calling"};
    Deliver(DVLC_CONNECTED_INFO, PASS_OK, {"", "0891", ""});
    // The second text replaces the first number; empty texts leave the others as they were.
    EXPECT_EQ(handler.Status, (StatusNumbers{"0891", "connected", "calling"}));
    EXPECT_EQ(handler.ReceivedNumber, "0891");
    Deliver(DVLC_CONNECTED_INFO, PASS_OK, {"0892", "", "0893"});
    // The first text lands in the third place and the third text in the second. ReceivedNumber
    // follows the second text even when that is empty, so it is cleared here.
    EXPECT_EQ(handler.Status, (StatusNumbers{"0891", "0893", "0892"}));
    EXPECT_EQ(handler.ReceivedNumber, "");
    EXPECT_EQ(state.LastJob, 42);

    Deliver(DVLC_CONNECTION_INFO, PASS_OK, {"old build"});
    EXPECT_TRUE(invalid.empty());
    EXPECT_EQ(state.LastJob, 42);
    EXPECT_EQ(pumps, 2 * 9);  // twice after each of the nine records
}

TEST_F(Handler, LineTypeAndCallForwarding) {
    struct Case {
        const char* text;
        bool uInterface;
    };
    for (const Case& c : {Case{"1", false}, Case{" 1", false}, Case{"", true}, Case{"2", true}, Case{"x", true}}) {
        // Preset to the opposite of the expected value, so each case proves that the handler wrote
        // it.
        state.UInterface = !c.uInterface;
        Deliver(DVLC_DETECTED_LINE, PASS_OK, {c.text});
        EXPECT_EQ(state.UInterface, c.uInterface) << c.text;
    }

    Deliver(DVLC_CFI, PASS_OK, {"13.6"});  // rounds to 14
    EXPECT_TRUE(state.CallForwardActive);
    // Cleared by hand, so the four records below must each leave it false: a failed one, a 13 in
    // place of 14, and a 14 under two other jobs.
    state.CallForwardActive = false;
    Deliver(DVLC_CFI, PASS_FAILED, {"14"});
    Deliver(DVLC_CFI, PASS_OK, {"13"});
    Deliver(DVLC_CFI_PROVIDE, PASS_OK, {"14"});
    Deliver(DVLC_CFI_DELETE, PASS_OK, {"14"});
    EXPECT_FALSE(state.CallForwardActive);
    // The end record that reports forwarding active.
    Deliver(DVLC_CFI, PASS_CALL_FORWARDING_ACTIVE, {"15"});
    EXPECT_TRUE(state.CallForwardActive);
}

TEST_F(Handler, OnlyTheEndOfTheForwardingListAnswersTheQuery) {
    const AwaitedJob awaiting(state, DVLC_CFI);
    state.LastJob = 0;
    // A 14 is an entry of the list and more may follow, so the wait goes on; 15 closes the list.
    Deliver(DVLC_CFI, PASS_OK, {"14"});
    EXPECT_EQ(state.LastJob, 0);
    Deliver(DVLC_CFI, PASS_OK, {"15"});
    EXPECT_EQ(state.LastJob, DVLC_CFI);
    state.LastJob = 0;
    Deliver(DVLC_CFI, nullptr);  // a refusal without a record
    EXPECT_EQ(state.LastJob, DVLC_CFI);
}

// Answers nobody waits for (the stored-test list, a clear, the trace
// switch, conversion steps, a late bit error report) never set LastJob, so
// one handled in the same pump as the awaited answer cannot hide it.
TEST_F(Handler, OnlyTheAwaitedJobsRecordSetsLastJob) {
    const AwaitedJob awaiting(state, DVLC_SET_CONFIGURATION);
    // Neither an awaited nor an unawaited id of this test, so an unwanted write shows up at once.
    state.LastJob = 0;
    const std::vector<int> unawaited{DVLC_UPLOAD_TEST_RESULT_LIST, DVLC_CLEAR_TEST_RESULT, DVLC_TRACE_ON,
                                     DVLC_TRACE_OFF, DVLC_COMVERV_VTM2LNT, DVLC_BERT, DVLC_BREAK};
    for (int job : unawaited) {
        Deliver(job, PASS_OK, {});
        EXPECT_EQ(state.LastJob, 0) << job;
    }
    Deliver(DVLC_SET_CONFIGURATION, PASS_OK, {});
    // Same jobs again, now after the real answer: they must not overwrite it either.
    for (int job : unawaited) {
        Deliver(job, PASS_OK, {});
        EXPECT_EQ(state.LastJob, DVLC_SET_CONFIGURATION) << job;
    }
    {
        // A wait inside a wait: the inner id takes over for this scope.
        const AwaitedJob nested(state, DVLC_BREAK);  // an abort's Break inside the wait
        Deliver(DVLC_BREAK, PASS_OK, {});
        EXPECT_EQ(state.LastJob, DVLC_BREAK);
    }
    Deliver(DVLC_BREAK, PASS_OK, {});  // its wait has ended
    Deliver(DVLC_SET_CONFIGURATION, PASS_OK, {});
    // The outer wait is in force again once the nested one has ended, so its job is accepted as
    // before.
    EXPECT_EQ(state.LastJob, DVLC_SET_CONFIGURATION);
}

TEST_F(Handler, VoltageAndLevelLimitsAreInclusive) {
    struct Case {
        bool uInterface;
        const char* volts;
        const char* level;
        const char* voltsTag;
        Indication voltsShows;
        const char* levelTag;
        Indication levelShows;
    };
    // The first two rows sit exactly on the limits 30, 42, -3 and 3 and count as good; the next
    // two lie just outside. In the last row 79 is below the U bus minimum of 80 and is still shown
    // plain.
    const std::vector<Case> cases{
        {false, "30", "-3", "Voltage Good {Indication only}; {Power ok}", Indication::Good, report::kLevelGood,
         Indication::Good},
        {false, "42", "3", "Voltage Good {Indication only}; {Power ok}", Indication::Good, report::kLevelGood,
         Indication::Good},
        {false, "29.9", "-3.1", "Voltage Low {Indication only}; {Power ok}", Indication::OutOfRange, report::kLevelLow,
         Indication::OutOfRange},
        {false, "42.1", "3.5", "Voltage High {Indication only}; {Power ok}", Indication::OutOfRange, report::kLevelHigh,
         Indication::OutOfRange},
        // On a U interface the voltage is shown plain whatever its value.
        {true, "79", "0", report::kIndicationOnly, Indication::Plain, report::kLevelGood, Indication::Good},
    };
    for (const Case& c : cases) {
        state.UInterface = c.uInterface;
        Deliver(DVLC_LAYER1, PASS_OK, {c.volts, "Power ok", c.level});
        const report::LinePage& line = pages.line;
        EXPECT_EQ(line.volts.tag, c.voltsTag) << c.volts;
        EXPECT_EQ(report::IndicationOf(line.volts), c.voltsShows) << c.volts;
        EXPECT_EQ(line.level.tag, c.levelTag) << c.level;
        EXPECT_EQ(report::IndicationOf(line.level), c.levelShows) << c.level;
        EXPECT_EQ(line.level.caption, c.level);
        EXPECT_EQ(line.layer1.state, CellState::Pass);
    }
    // The S bus caption carries the power state's first letter; an
    // out-of-range cell's tool tip offers help before it.
    state.UInterface = false;
    // 29 is below the S bus minimum of 30, which brings in the help offer; "[P]" comes from "Power
    // ok".
    Deliver(DVLC_LAYER1, PASS_OK, {"29", "Power ok", "0"});
    EXPECT_EQ(pages.line.volts.caption, "29 [P]");
    EXPECT_EQ(pages.line.volts.toolTip, "Voltage Low {Indication only} {Click for more Assistance}; {Power ok}");
    state.UInterface = true;
    // An empty power text, on a U interface, adds no bracket to the caption.
    Deliver(DVLC_LAYER1, PASS_OK, {"95", "", "0"});
    EXPECT_EQ(pages.line.volts.caption, "95");
    EXPECT_EQ(pages.line.volts.toolTip, report::kIndicationOnly);

    // A failed layer 1 crosses its cell and leaves the values.
    Deliver(DVLC_LAYER1, PASS_FAILED, {"1", "", "99"});
    EXPECT_EQ(pages.line.layer1, (report::ResultCell{CellState::Fail, "Error 16 : Normal call clearing {Click for more Assistance}"}));
    EXPECT_EQ(pages.line.volts.caption, "95");
    EXPECT_EQ(pages.line.level.caption, "0");
}

// Trailing blanks belong to the word and do not count as its separator, and neither does a blank
// at the first position. When no other blank is found, the whole text comes back.
TEST(LastWord, IsTheWordAfterTheLastBlankWithItsTrailingBlanks) {
    EXPECT_EQ(LastWord("P-MP TEI 64"), "64");
    EXPECT_EQ(LastWord("P-MP TEI 64  "), "64  ");
    EXPECT_EQ(LastWord("P-P"), "P-P");       // no blank: the whole text
    EXPECT_EQ(LastWord(" P-P"), " P-P");     // a blank only at the first position
    EXPECT_EQ(LastWord("a b"), "b");
    EXPECT_EQ(LastWord(""), "");
    EXPECT_EQ(LastWord("   "), "   ");
}

TEST_F(Handler, Layer2ShowsTheProtocolWithTheLastWord) {
    struct Case {
        const char* text;
        const char* caption;
        const char* tip;
    };
    // "P_MP" with an underscore is recognised as P-MP, and the protocol may stand anywhere in the
    // text. An unrecognised text empties caption and tip but still passes layer 2.
    for (const Case& c : {Case{"P_MP TEI 64", "P-MP", "Point to Multi Point; 64"},
                          Case{"link P-P fixed", "P-P", "Point to Point; fixed"},
                          Case{"P-P", "P-P", "Point to Point; P-P"}, Case{"unknown 7", "", ""}}) {
        Deliver(DVLC_LAYER2, PASS_OK, {c.text, "kept?"});
        EXPECT_EQ(pages.line.layer2Protocol, c.caption) << c.text;
        EXPECT_EQ(pages.line.layer2ProtocolTip, c.tip) << c.text;
        EXPECT_EQ(pages.line.layer2.state, CellState::Pass);
        // The second text "kept?" is overwritten with the last word, for example "64" for "P_MP
        // TEI 64".
        EXPECT_EQ(dll.StringB(), LastWord(c.text));  // the waiting run reads it too
    }
    Deliver(DVLC_LAYER2, PASS_FAILED, {"P-MP x"});
    EXPECT_EQ(pages.line.layer2.state, CellState::Fail);
    // The case before, "unknown 7", had emptied the protocol; a failed record does not put "P-MP"
    // in its place.
    EXPECT_EQ(pages.line.layer2Protocol, "");  // left as it was
}

TEST_F(Handler, TheInvalidBoxOnlyWithAQueuedRecord) {
    constexpr std::intptr_t kAfterTheLastJob = kLastJobId + 1;
    // Ids below, between and above the valid jobs; each arrives with a record, which is what
    // brings up the box.
    for (std::intptr_t job : {std::intptr_t{0}, std::intptr_t{23}, std::intptr_t{27}, kAfterTheLastJob, std::intptr_t{-1}})
        Deliver(job, PASS_OK, {});
    // A negative number follows the text without a blank, as the last entry shows.
    EXPECT_EQ(invalid, (std::vector<std::string>{"recieved invalid message 0", "recieved invalid message 23",
                                                 "recieved invalid message 27",
                                                 "recieved invalid message " + std::to_string(kAfterTheLastJob),
                                                 "recieved invalid message-1"}));
    invalid.clear();
    pumps = 0;
    EXPECT_EQ(Deliver(kAfterTheLastJob, nullptr), MessageStep::NoRecord);
    EXPECT_TRUE(invalid.empty());
    // Without a record the handler pumps once, against twice for a message that had one.
    EXPECT_EQ(pumps, 1);
}

TEST_F(Handler, IncomingCallsTakeTheTenWindowsInTurn) {
    state.LastJob = DVLC_LAYER1;
    // One call more than there are windows, so the eleventh must come back to window 1.
    for (int n = 1; n <= 11; ++n) Deliver(DVLC_INCOMMING_CALL, PASS_OK, {"1", "calling" + std::to_string(n)});
    ASSERT_EQ(incoming.size(), 11u);
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(incoming[n - 1].first, n);
    EXPECT_EQ(incoming[10].first, 1);
    EXPECT_EQ(incoming[10].second.Calling, "calling11");
    // Incoming calls come unasked and leave the answer marked before the loop in place.
    EXPECT_EQ(state.LastJob, DVLC_LAYER1);

    struct Case {
        std::vector<std::string> texts;
        const char* bearer;
        const char* channel;
    };
    // The first text picks the channel, with 0 meaning that all are busy. The sixth is the bearer
    // number: 0.4 counts as 0, while 2 and -1 fall outside the two known names.
    for (const Case& c : {Case{{"2", "", "", "", "", "1"}, "Unrestricted digital", "B2"},
                          Case{{"0", "", "", "", "", "0.4"}, "Speech", "All Busy!"},
                          Case{{"1", "", "", "", "", "2"}, "Unknown Bearer : 2", "B1"},
                          Case{{"1", "", "", "", "", "-1"}, "Unknown Bearer : -1", "B1"}}) {
        Deliver(DVLC_INCOMMING_CALL, PASS_OK, c.texts);
        EXPECT_EQ(incoming.back().second.Bearer, c.bearer);
        EXPECT_EQ(incoming.back().second.Channel, c.channel);
    }
    // Six distinct values show where each text ends up: the calling number 0891 and its 11 fill
    // the last two members, 0892 and 22 the two before them.
    Deliver(DVLC_INCOMMING_CALL, PASS_OK, {"1", "0891", "0892", "11", "22", "0"});
    EXPECT_EQ(incoming.back().second,
              (IncomingCall{"17/12/2026 10:00", "Speech", "B1", "0892", "22", "0891", "11"}));
}

TEST_F(Handler, AFailedOpenIsARefusalInThePortWaitAndALostLinkElsewhere) {
    state.PortOpenWaiting = true;
    Deliver(DVLC_OPEN_COMM_PORT, PASS_FAILED, {});
    // While the port is being opened, a failure ends that wait with a special LastJob value in
    // place of the job's id, and the lost link hook stays silent.
    EXPECT_EQ(state.LastJob, kLastJobPortRefused);
    EXPECT_TRUE(state.WaitTimedOut);
    EXPECT_EQ(linksLost, 0);

    // The handler works on this same object, so assigning a fresh state resets what it sees,
    // including PortOpenWaiting.
    state = LintorState{};
    state.Connected = state.SerialLinkOpen = true;
    // A successful open outside the port wait changes nothing; only the failure below takes the
    // link down.
    Deliver(DVLC_OPEN_COMM_PORT, PASS_OK, {});
    EXPECT_TRUE(state.Connected);
    Deliver(DVLC_OPEN_COMM_PORT, PASS_FAILED, {});
    EXPECT_EQ(linksLost, 1);
    EXPECT_TRUE(state.AbortAll);  // every wait of the run ends
    EXPECT_FALSE(state.Connected);
    EXPECT_FALSE(state.SerialLinkOpen);
    EXPECT_FALSE(state.WaitTimedOut);
}

}  // namespace
}  // namespace lintor
