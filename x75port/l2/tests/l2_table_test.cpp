// Layer 2 state by event: from a state reached through the engine itself,
// one received frame, primitive or timer expiry; then the frames sent, the
// primitives to layer 3, the new state and the timers running. Layer 3 is
// replaced by a recorder; timers never fire by themselves (no timer thread),
// expiries are handed in as the runtime makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "x75port/l2/baud_rate_table.h"
#include "x75port/l2/tests/stack_fixture.h"
#include "testing/clock/manual_clock.h"

namespace x75::test {
namespace {

// Frame comes from the line; Prim, Data and Configure come from layer 3; Expiry comes from the
// timer runtime.
enum class Ev { Frame, Prim, Data, Expiry, Configure };
// The meaning of the fields depends on kind. bytes is a received frame, or k and the queue limit
// for Configure. code is the primitive, the signal code of a data request, or for an expiry 0 if
// the timer must be running and 1 if it need not be.
struct Event {
    Ev kind;
    Bytes bytes;
    std::uint8_t code = 0;
    TimerKey timer = 0;
};
Event F(Bytes b) { return {Ev::Frame, std::move(b)}; }
Event P(std::uint8_t code) { return {Ev::Prim, {}, code}; }
Event D(std::uint8_t signal = 0x50) { return {Ev::Data, {}, signal}; }
Event X(TimerKey id) { return {Ev::Expiry, {}, 0, id}; }
// An expiry of a timer that is not running (one already on its way).
Event XAny(TimerKey id) { return {Ev::Expiry, {}, 1, id}; }
// k and queue limit for tests of the window and the queue notices.
Event C(std::uint8_t k, std::uint8_t limit) { return {Ev::Configure, {k, limit}}; }

// The tester's I frame (command, address 1) and the PC's (address 3).
Bytes TI(std::uint8_t ns, std::uint8_t nr, bool p = false) {
    // The low bit of the third byte is P: TI(2, 0, true) gives 01 04 01 51.
    return {1, static_cast<std::uint8_t>(ns << 1), static_cast<std::uint8_t>((nr << 1) | p), 0x51};
}
// What the engine should send for a D() request; PI(1, 0) is 03 02 00 50. There is no P argument
// because l2_transmit_i_frames leaves that bit clear.
Bytes PI(std::uint8_t ns, std::uint8_t nr) { return {3, static_cast<std::uint8_t>(ns << 1), static_cast<std::uint8_t>(nr << 1), 0x50}; }
// Serves both directions: address 1 is a tester command or the PC's response, address 3 a PC
// command or the tester's response. S(1, 0x01, 1, 1) is 01 01 03, an RR with N(R) 1 and F=1.
Bytes S(std::uint8_t address, std::uint8_t control, std::uint8_t nr, bool pf) {
    return {address, control, static_cast<std::uint8_t>((nr << 1) | pf)};
}

constexpr TimerKey T200 = L2_TIMER_T200, T203 = L2_TIMER_T203, POLL = L2_TIMER_POLL, ACK = L2_TIMER_ACK_DELAY;
// The builds differ in acknowledging: the new one delays the RR with the ack timer, the old one
// sends it at once. Rows where that shows are limited to one build.
enum Builds { kBoth, kNewOnly, kOldOnly };

// The expected results cover the last event alone; whatever the steps in before sent or reported
// is thrown away first.
struct Row {
    const char* name;
    std::vector<Event> before;  // from a fresh device
    Event event;
    // Compared in order and byte for byte, so an extra or missing frame fails the row.
    std::vector<Bytes> sent;
    std::vector<std::uint8_t> up;
    std::uint8_t state;
    // The exact set: a timer left running by mistake fails the row just as a missing one does.
    std::set<TimerKey> running;
    Builds builds = kBoth;
};

// Takes the first list by value and appends the others in argument order, so the shared prefixes
// below stay unchanged.
template <class... V>
std::vector<Event> Seq(std::vector<Event> a, V... more) {
    (a.insert(a.end(), more.begin(), more.end()), ...);
    return a;
}
// A SABME with P=1 from the tester takes a fresh device straight to established. S6, S8 and TwoOut
// copy this list while they are initialized, so it has to stay above them.
const std::vector<Event> S7 = {F({1, 0x7F})};
// A DM with F=0 makes the released device send its own SABME and wait for the UA.
const std::vector<Event> S5 = {F({3, 0x0F})};
// The release request sends DISC, which leaves the device waiting for the peer's answer.
const std::vector<Event> S6 = Seq(S7, std::vector<Event>{P(MSG_RELEAS_R)});
// The T203 expiry sends an enquiry without counting it. That is why three more T200 expiries still
// poll and the fourth re-establishes the link.
const std::vector<Event> S8 = Seq(S7, std::vector<Event>{X(T203)});
// Both requests fit the window and go out at once, leaving va 0 and vs 2. An N(R) of 1 then
// acknowledges part and 2 acknowledges all.
const std::vector<Event> TwoOut = Seq(S7, std::vector<Event>{D(), D()});  // I frames 0 and 1 outstanding

// Each row gives the starting steps, the event, the frames sent, the primitives to layer 3, the
// new state and the running timers. Two rows may share a name if they are for different builds,
// since the build is part of the test name. In the last row, with k 1 and limit 1, the second
// request waits until N(R) 1 opens the window; the poll expiry then sends it as frame 1 and, with
// the queue empty again, reports MSG_QUEUE_FREE.
const Row kRows[] = {
    // --- state 4, released ---
    {"S4 SABME from the tester", {}, F({1, 0x7F}), {{1, 0x73}}, {MSG_ESTABL_I}, 7, {T203}},
    {"S4 SABME with P=0", {}, F({1, 0x6F}), {{1, 0x63}}, {MSG_ESTABL_I}, 7, {T203}},
    {"S4 SABME with the other address", {}, F({3, 0x7F}), {}, {}, 4, {}},
    {"S4 DISC", {}, F({1, 0x53}), {{1, 0x1F}}, {}, 4, {}},
    {"S4 DM F=0 re-establishes", {}, F({3, 0x0F}), {{3, 0x7F}}, {}, 5, {T200}},
    {"S4 DM F=1", {}, F({3, 0x1F}), {}, {}, 4, {}},
    {"S4 RELEAS_R", {}, P(MSG_RELEAS_R), {}, {MSG_RELEAS_C}, 4, {}},
    {"S4 I frame", {}, F(TI(0, 0)), {}, {}, 4, {}},
    {"S4 data request", {}, D(), {}, {}, 4, {}},
    {"S4 T200 with release pending", {}, XAny(T200), {}, {MSG_RELEAS_I}, 4, {}},
    {"S4 frame too short", {}, F({1}), {}, {}, 4, {}},
    {"S4 unknown address", {}, F({2, 0x7F}), {}, {}, 4, {}},
    // --- state 5, awaiting establishment ---
    {"S5 UA F=1", S5, F({3, 0x73}), {}, {}, 7, {T203}},
    {"S5 UA F=0", S5, F({3, 0x63}), {}, {}, 5, {T200}},
    {"S5 DM F=1", S5, F({3, 0x1F}), {}, {MSG_RELEAS_I}, 4, {}},
    {"S5 DM F=0", S5, F({3, 0x0F}), {}, {}, 5, {T200}},
    {"S5 SABME", S5, F({1, 0x7F}), {{1, 0x73}}, {}, 5, {T200}},
    {"S5 DISC", S5, F({1, 0x53}), {{1, 0x1F}}, {}, 5, {T200}},
    {"S5 T200 repeats SABME", S5, X(T200), {{3, 0x7F}}, {}, 5, {T200}},
    {"S5 T200 after three repeats", Seq(S5, std::vector<Event>{X(T200), X(T200), X(T200)}), X(T200), {}, {MSG_RELEAS_I}, 4, {}},
    {"S5 data request waits", S5, D(), {}, {}, 5, {T200, POLL}},
    {"S5 RELEAS_R waits for the next state", Seq(S5, std::vector<Event>{P(MSG_RELEAS_R)}), F({3, 0x73}), {{3, 0x53}}, {}, 6, {T200}},
    {"S5 unknown control ignored", S5, F({3, 0x0D, 0}), {}, {}, 5, {T200}},
    // --- state 6, awaiting release ---
    {"S6 UA F=1", S6, F({3, 0x73}), {}, {MSG_RELEAS_C}, 4, {}},
    {"S6 DM F=1", S6, F({3, 0x1F}), {}, {MSG_RELEAS_C}, 4, {}},
    {"S6 UA F=0", S6, F({3, 0x63}), {}, {}, 6, {T200}},
    {"S6 SABME", S6, F({1, 0x7F}), {{1, 0x1F}}, {}, 6, {T200}},
    {"S6 DISC", S6, F({1, 0x53}), {{1, 0x73}}, {}, 6, {T200}},
    {"S6 T200 repeats DISC", S6, X(T200), {{3, 0x53}}, {}, 6, {T200}},
    {"S6 T200 after three repeats", Seq(S6, std::vector<Event>{X(T200), X(T200), X(T200)}), X(T200), {}, {MSG_RELEAS_C}, 4, {}},
    // --- state 7, established ---
    {"S7 I frame in sequence, ack delay", S7, F(TI(0, 0)), {}, {MSG_DDATA_I}, 7, {T203, ACK}, kNewOnly},
    {"S7 I frame in sequence, acknowledged at once", S7, F(TI(0, 0)), {S(1, 0x01, 1, 0)}, {MSG_DDATA_I}, 7, {T203}, kOldOnly},
    {"S7 ack delay expiry", Seq(S7, std::vector<Event>{F(TI(0, 0))}), X(ACK), {S(1, 0x01, 1, 0)}, {}, 7, {T203}, kNewOnly},
    {"S7 ack delay after an I frame was sent", Seq(S7, std::vector<Event>{F(TI(0, 0)), D()}), X(ACK), {}, {}, 7, {T200}, kNewOnly},
    {"S7 I frame with P=1", S7, F(TI(0, 0, true)), {S(1, 0x01, 1, 1)}, {MSG_DDATA_I}, 7, {T203}},
    {"S7 I frame out of sequence", S7, F(TI(1, 0)), {S(1, 0x09, 0, 0)}, {}, 7, {T203}},
    {"S7 second out of sequence, P=0", Seq(S7, std::vector<Event>{F(TI(1, 0))}), F(TI(2, 0)), {}, {}, 7, {T203}},
    {"S7 second out of sequence, P=1", Seq(S7, std::vector<Event>{F(TI(1, 0))}), F(TI(2, 0, true)), {S(1, 0x01, 0, 1)}, {}, 7, {T203}},
    {"S7 I frame with the command address", S7, F({3, 0x00, 0x00, 0x51}), {{3, 0x7F}}, {MSG_ESTABL_I}, 5, {T200}},
    {"S7 I frame with invalid N(R)", S7, F(TI(0, 5)), {{3, 0x7F}}, {MSG_DDATA_I}, 5, {T200, ACK}, kNewOnly},
    {"S7 I frame with invalid N(R)", S7, F(TI(0, 5)), {{3, 0x7F}}, {MSG_DDATA_I}, 5, {T200}, kOldOnly},
    {"S7 I frame acknowledging all", TwoOut, F(TI(0, 2)), {}, {MSG_DDATA_I}, 7, {T203, ACK}, kNewOnly},
    {"S7 I frame acknowledging part", TwoOut, F(TI(0, 1)), {}, {MSG_DDATA_I}, 7, {T200, ACK}, kNewOnly},
    {"S7 RR command P=1", S7, F(S(1, 0x01, 0, 1)), {S(1, 0x01, 0, 1)}, {}, 7, {T203}},
    {"S7 RR acknowledging all", TwoOut, F(S(3, 0x01, 2, 0)), {}, {}, 7, {T203}},
    {"S7 RR acknowledging part", TwoOut, F(S(3, 0x01, 1, 0)), {}, {}, 7, {T200}},
    {"S7 RR with invalid N(R)", S7, F(S(3, 0x01, 2, 0)), {{3, 0x7F}}, {}, 5, {T200}},
    {"S7 RNR", TwoOut, F(S(3, 0x05, 1, 0)), {}, {}, 7, {T200}},
    {"S7 REJ", TwoOut, F(S(3, 0x09, 0, 0)), {}, {}, 7, {T203, POLL}},
    {"S7 REJ frames go again on the poll timer", Seq(TwoOut, std::vector<Event>{F(S(3, 0x09, 0, 0))}), X(POLL), {PI(0, 0), PI(1, 0)}, {}, 7, {T200}},
    {"S7 data request", S7, D(), {PI(0, 0)}, {}, 7, {T200}},
    {"S7 DISC", TwoOut, F({1, 0x53}), {{1, 0x73}}, {MSG_RELEAS_I}, 4, {}},
    {"S7 DM F=0", S7, F({3, 0x0F}), {{3, 0x7F}}, {}, 5, {T200}},
    {"S7 DM F=1", S7, F({3, 0x1F}), {}, {}, 7, {T203}},
    {"S7 FRMR", S7, F({3, 0x87}), {{3, 0x7F}}, {}, 5, {T200}},
    {"S7 unknown control", S7, F({3, 0x0D, 0}), {{3, 0x7F}}, {MSG_ESTABL_I}, 5, {T200}},
    {"S7 U frame too long", S7, F({3, 0x73, 0}), {{3, 0x7F}}, {MSG_ESTABL_I}, 5, {T200}},
    {"S7 UA", S7, F({3, 0x73}), {}, {}, 7, {T203}},
    {"S7 SABME with frames outstanding", TwoOut, F({1, 0x7F}), {{1, 0x73}}, {MSG_ESTABL_I}, 7, {T203}},
    {"S7 T203 polls", S7, X(T203), {S(3, 0x01, 0, 1)}, {}, 8, {T200}},
    {"S7 T200 polls", TwoOut, X(T200), {S(3, 0x01, 0, 1)}, {}, 8, {T200}},
    {"S7 RELEAS_R", TwoOut, P(MSG_RELEAS_R), {{3, 0x53}}, {}, 6, {T200}},
    // --- state 8, timer recovery ---
    {"S8 RR response F=1", S8, F(S(3, 0x01, 0, 1)), {}, {}, 7, {T203}},
    {"S8 RR response F=0", S8, F(S(3, 0x01, 0, 0)), {}, {}, 8, {T200}},
    {"S8 RR command P=1", S8, F(S(1, 0x01, 0, 1)), {S(1, 0x01, 0, 1)}, {}, 8, {T200}},
    {"S8 RR F=1 resends", Seq(TwoOut, std::vector<Event>{X(T200)}), F(S(3, 0x01, 1, 1)), {}, {}, 7, {T203, POLL}},
    {"S8 resent frames go on the poll timer", Seq(TwoOut, std::vector<Event>{X(T200), F(S(3, 0x01, 1, 1))}), X(POLL), {PI(1, 0)}, {}, 7, {T200}},
    {"S8 RNR F=1", Seq(TwoOut, std::vector<Event>{X(T200)}), F(S(3, 0x05, 2, 1)), {}, {}, 7, {T200}},
    {"S8 T200 polls again", S8, X(T200), {S(3, 0x01, 0, 1)}, {}, 8, {T200}},
    {"S8 T200 after three polls", Seq(S8, std::vector<Event>{X(T200), X(T200), X(T200)}), X(T200), {{3, 0x7F}}, {}, 5, {T200}},
    {"S8 DM F=1", S8, F({3, 0x1F}), {{3, 0x7F}}, {}, 5, {T200}},
    {"S8 data request waits", S8, D(), {}, {}, 8, {T200, POLL}},
    {"S8 I frame in sequence", S8, F(TI(0, 0)), {}, {MSG_DDATA_I}, 8, {T200, ACK}, kNewOnly},
    // --- window and queue notices ---
    {"window full: requests wait", Seq(std::vector<Event>{C(1, 2)}, S7, std::vector<Event>{D()}), D(), {}, {}, 7, {T200, POLL}},
    {"queue limit reached", Seq(std::vector<Event>{C(1, 2)}, S7, std::vector<Event>{D(), D()}), D(), {}, {MSG_QUEUE_FULL}, 7, {T200, POLL}},
    {"window full: RELEAS_R waits", Seq(std::vector<Event>{C(1, 2)}, S7, std::vector<Event>{D()}), P(MSG_RELEAS_R), {}, {}, 7, {T200}},
    {"queue free again", Seq(std::vector<Event>{C(1, 1)}, S7, std::vector<Event>{D(), D(), F(S(3, 0x01, 1, 0))}), X(POLL), {PI(1, 0)}, {MSG_QUEUE_FREE}, 7, {T200}},
};

struct TableParam {
    // Points into kRows, which lives as long as the program, so the parameters can be copied
    // freely.
    const Row* row;
    bool oldBuild;
};

// Each test gets a new fixture and with it a new stack, so no state carries over from one row to
// the next.
class L2Table : public ::testing::TestWithParam<TableParam> {
protected:
    // Members are built in the order they are declared; clock and profile must stay above stack,
    // which is constructed from both.
    platform::ManualClock clock;
    const Profile& profile = GetParam().oldBuild ? kOldBuild : kNewBuild;
    TestStack stack{profile, clock};
    // Codes of the messages layer 2 sent up, in order of arrival.
    std::vector<std::uint8_t> up;

    void SetUp() override {
        // Puts the recorder in layer 3's slot, so what layer 2 sends up ends in this fixture and
        // nothing answers it.
        stack.RegisterInstance(kSlotLayer3, this, &L2Table::Layer3, nullptr);
    }
    // A static function because it is registered as a plain callback; object is the fixture given
    // at registration. The recorder is the last to hold the message, so it frees it after noting
    // the code.
    static void Layer3(void* object, MessageBuffer* m, void*) {
        static_cast<L2Table*>(object)->up.push_back(m->code);
        static_cast<L2Table*>(object)->stack.FreeBuffer(m);
    }

    // Returns void because the ASSERT macros leave the function with a plain return.
    void Apply(const Event& e) {
        switch (e.kind) {
        case Ev::Frame:
            ASSERT_TRUE(stack.Receive(e.bytes));
            return;
        case Ev::Expiry: {
            // A timer that has expired no longer runs, so it is removed before its message is
            // posted. Otherwise the check of running timers would still find it.
            const int killed = stack.KillTimer(e.timer, kSlotLayer2);
            // Guards the row itself: a plain X on a timer that the steps before never started is a
            // mistake in the table.
            if (e.code == 0) {
                ASSERT_EQ(killed, 1) << "timer 0x" << std::hex << e.timer << " not running";
            }
            MessageBuffer* b = stack.GetBuffer(BufferUse::Reserved);
            b->code = MSG_EXPIRY;
            b->msgClass = kClassTimer;
            const ExpiryData expiry{e.timer, kSlotLayer2, 0};
            // Placed at kPayloadData, where l2_timer_expiry reads it.
            std::memcpy(b->payload + kPayloadData, &expiry, sizeof expiry);
            // The shortest length l2_timer_expiry accepts; one byte less and the expiry would be
            // dropped without effect.
            b->length = kPayloadData + sizeof expiry;
            stack.Post(kSlotLayer2, b);
            return;
        }
        default:
            break;
        }
        MessageBuffer* b = stack.GetBuffer(BufferUse::Ordinary);
        ASSERT_NE(b, nullptr);
        // Primitives, data requests and the configuration all reach layer 2 as messages from layer
        // 3.
        b->msgClass = kClassLayer3;
        if (e.kind == Ev::Prim) {
            b->code = e.code;
        } else if (e.kind == Ev::Data) {
            b->code = MSG_DATA_R;
            b->payload[kPayloadSignalCode] = e.code;
            b->length = kPayloadData;
        } else {
            const BaudRateRow& r = BaudRateTable[kInitialLayer2Row];
            // The limit comes before k here, the reverse of C's arguments: C(1, 2) puts 2 at index
            // 3 and 1 at index 5. The timer values are those of the initial baud rate row, so only
            // the window and the limit change.
            const std::uint8_t cfg[L2_CFG_SIZE] = {1, kSlotLayer3, kSlotCodec, e.bytes[1], kInitialLayer2Row, e.bytes[0], r.t200, r.t203};
            b->code = MSG_CONFIGURE;
            std::memcpy(b->payload, cfg, sizeof cfg);
            b->length = L2_CFG_SIZE;
        }
        stack.Post(kSlotLayer2, b);
    }
};

TEST_P(L2Table, StateByEvent) {
    const Row& row = *GetParam().row;
    // A fatal failure inside Apply ends only Apply; the wrapper ends the test too, so later steps
    // don't run from a wrong state.
    for (const Event& e : row.before) ASSERT_NO_FATAL_FAILURE(Apply(e));
    // Drops the frames sent on the way to the starting state; clearing up does the same for the
    // primitives.
    stack.TakeSent();
    up.clear();
    ASSERT_NO_FATAL_FAILURE(Apply(row.event));

    EXPECT_EQ(stack.TakeSent(), row.sent);
    EXPECT_EQ(up, row.up);
    EXPECT_EQ(stack.Layer2().state, row.state);
    std::set<TimerKey> running;
    // Asks the runtime rather than the context, so the set shows which timers really run.
    for (TimerKey t : {T200, T203, POLL, ACK}) {
        if (stack.TimerRunning(t, kSlotLayer2)) running.insert(t);
    }
    EXPECT_EQ(running, row.running);
    // Layer 2's own flags must agree with the runtime. If t200_running stayed set after a stop,
    // l2_transmit_i_frames would send without starting T200, and a lost frame would go unnoticed.
    EXPECT_EQ(stack.Layer2().t200_running, running.count(T200) == 1);
    EXPECT_EQ(stack.Layer2().t203_running, running.count(T203) == 1);
}

// A kBoth row yields two parameters, new build first; a row limited to one build yields one.
std::vector<TableParam> AllRows() {
    std::vector<TableParam> out;
    for (const Row& r : kRows) {
        if (r.builds != kOldOnly) out.push_back({&r, false});
        if (r.builds != kNewOnly) out.push_back({&r, true});
    }
    return out;
}

std::string RowName(const ::testing::TestParamInfo<TableParam>& info) {
    // The prefix keeps names unique when a row runs on both builds or two rows share a name, as
    // googletest requires.
    std::string name = std::string(info.param.oldBuild ? "Old_" : "New_") + info.param.row->name;
    // Googletest accepts only letters, digits and underscores here, so "S7 UA" becomes New_S7_UA.
    // The cast matters because isalnum is undefined for negative char values.
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, L2Table, ::testing::ValuesIn(AllRows()), RowName);

}  // namespace
}  // namespace x75::test

namespace x75::test {
namespace {

// Frame classes against a transcription of the control field table.
TEST(L2Classify, ControlFieldsAndLengths) {
    struct Case {
        Bytes frame;
        std::uint8_t kind;
    };
    // Pairs such as 0x6F and 0x7F differ only in P/F and must give the same kind. Frames that are
    // too short or have an unknown address are ignored, while those too long or with an unknown
    // control byte ask for re-establishment. The empty frame checks that the length is tested
    // before any byte is read.
    const Case cases[] = {
        {{1, 0x6F}, FS_SABME}, {{1, 0x7F}, FS_SABME}, {{3, 0x0F}, FS_DM},   {{3, 0x1F}, FS_DM},
        {{1, 0x43}, FS_DISC},  {{1, 0x53}, FS_DISC},  {{3, 0x63}, FS_UA},   {{3, 0x73}, FS_UA},
        {{3, 0x87}, FS_FRMR},  {{3, 0x97}, FS_FRMR},  {{3, 0x01, 0x00}, FS_RR}, {{3, 0x05, 0x01}, FS_RNR},
        {{3, 0x09, 0xFE}, FS_REJ}, {{3, 0x0D, 0x00}, FS_REESTABL},  // S frame with unknown bits
        {{1, 0x03}, FS_REESTABL},  // UI is not used on this link
        {{1, 0xAF}, FS_REESTABL},  {{1, 0xFE, 0x00, 0x51}, FS_I}, {{1, 0x00, 0x00}, FS_I},
        {{2, 0x7F}, FS_IGNORE},    {{0, 0x01, 0x00}, FS_IGNORE},  {{1}, FS_IGNORE}, {{}, FS_IGNORE},
        {{3, 0x01}, FS_IGNORE},    // S frame without its second byte
        {{1, 0x00}, FS_IGNORE},    // I frame without its second byte
        {{3, 0x01, 0x00, 0x00}, FS_REESTABL}, {{1, 0x7F, 0x00}, FS_REESTABL},
    };
    for (const Case& c : cases) {
        // The frame is printed on failure, as the cases have no names.
        EXPECT_EQ(l2_classify_frame(c.frame.data(), c.frame.size(), kNewBuild), c.kind) << testing::PrintToString(c.frame);
    }
    for (const Profile* p : {&kNewBuild, &kOldBuild}) {
        Bytes longest(p->maxFrameLength, 0x51);
        longest[0] = 1;
        longest[1] = 0;
        EXPECT_EQ(l2_classify_frame(longest.data(), longest.size(), *p), FS_I);
        longest.push_back(0);
        EXPECT_EQ(l2_classify_frame(longest.data(), longest.size(), *p), FS_REESTABL);
    }
}

}  // namespace
}  // namespace x75::test
