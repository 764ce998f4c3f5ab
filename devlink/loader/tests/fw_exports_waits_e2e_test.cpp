// Through the FW_ exports of either build (LINTOR_OLDER_BUILD), against the
// boot-loader emulator: every state in which a loader of either family waits
// for the boot loader ends in a result. A byte that comes late, in the pause
// after a time-out, is followed by the repetition and the command succeeds;
// given silence, the command fails within its attempts of the state's wait.
// The library runs on a ManualClock (through its test clock hook) that the
// test moves only while nothing is under way on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "devlink/loader/tests/fw_exports_fixture.h"
#include "testing/bootloader/older_records.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace loader_test;
using devlink::loader::RateWait;
using bootemu::Step;

constexpr bool kOlderBuild = LINTOR_OLDER_BUILD != 0;
constexpr const devlink::loader::LoaderProfile& kProfile =
    kOlderBuild ? devlink::loader::kOldLoader : devlink::loader::kNewLoader;
constexpr std::uint32_t kAttempts = 4;             // the first request and its repetitions
constexpr std::uint64_t kLateStepMs = 5;           // shorter than any pause after a time-out
constexpr std::uint64_t kSilenceStepMs = 1000;     // at most, to the next time-out in silence
constexpr auto kRunLimit = std::chrono::seconds(60);
constexpr auto kLateByteTaken = std::chrono::milliseconds(50);  // lets the PC take it within the pause
constexpr int kLostForGood = 1000;

enum class Family { C166, PowerPc };
enum class Command { Open, Download, Upload };

struct State {
    const char* name;
    Family family;
    Step step;          // whose answer is lost
    Command command;    // the command that reaches the state
    std::uint64_t waitMs;
};

std::uint64_t RequestWait() { return RateWait(kProfile.requestPerBaud, kRate, kProfile.requestExtraMs); }

std::vector<State> States() {
    const auto& p = kProfile;
    const auto version = static_cast<std::uint64_t>(RateWait(p.versionPerBaud, bootemu::kLineStartRate, p.versionExtraMs));
    std::vector<State> states;
    for (Family f : {Family::C166, Family::PowerPc}) {
        states.push_back({"version answer", f, Step::Version, Command::Open, version});
        states.push_back({"rate answer", f, Step::Baud, Command::Open, p.baudAnswerMs});
        states.push_back({"first block request", f, Step::WriteRequest, Command::Download, RequestWait()});
        states.push_back({"first block", f, Step::WriteData, Command::Download, p.firstBlockAckMs});
    }
    states.push_back({"upload request", Family::C166, Step::ReadBlock, Command::Upload, p.uploadRequestMs});
    states.push_back({"start-up head", Family::PowerPc, Step::StartUp, Command::Download, RequestWait()});
    if (!kOlderBuild) {
        states.push_back({"version-two answer", Family::PowerPc, Step::VersionTwo, Command::Open,
                          static_cast<std::uint64_t>(RateWait(p.versionTwoPerBaud, bootemu::kLineStartRate,
                                                              p.versionTwoExtraMs))});
    }
    return states;
}

bootemu::BootScript ScriptOf(Family family) {
    if (!kOlderBuild) return family == Family::C166 ? C166Script() : ContainerScript();
    bootemu::BootScript s = C166Script();  // the older generation: one identification byte
    s.idBytes = 1;
    if (family == Family::C166) return s;
    s = bootemu::BootScript{};
    s.idByte = bootemu::kIdPowerPc;
    s.idBytes = 1;
    bootemu::VersionFields v;
    v.fileName = "LNTPPC";
    s.versionRecord = bootemu::OlderPowerPcRecord(v, {});
    return s;
}

class FwExportsWaits : public FwExportsFixture {
protected:
    // The library's clock for every test of the program; it outlives the loaders.
    static platform::ManualClock& Clock() {
        static platform::ManualClock& clock = *new platform::ManualClock;
        return clock;
    }

    void Start(const State& s) {
        Begin(ScriptOf(s.family));
        pauseStepped_ = 0;
        ASSERT_TRUE(testing_clock::SetLibraryClock(LINTOR_DEVLINK_LIBRARY, &Clock()))
            << "the library has no test clock hook, though its tree was built with it";
        family_ = s.family;
        image_ = Image(3 * 2048 - 100, 9);  // a first, a middle and a partial last block
        if (s.command == Command::Open) emulator->LoseReplies(s.step, lossCount_);
        ASSERT_EQ(FwLibrary::Get().Open(window.Sink(), kPort, kRate, 1), 0);
        if (s.command == Command::Open) return;
        const std::vector<Record> opened = RecordsWhileStepping(kLateStepMs, {});
        ASSERT_FALSE(opened.empty());
        ASSERT_EQ(opened.back().pass, PASS_OK);
        emulator->LoseReplies(s.step, lossCount_);
        ASSERT_EQ(Issue(s.command), 0);
    }
    std::int32_t Issue(Command c) {
        if (c == Command::Upload) return FwLibrary::Get().Upload(kPort, folder.Path().c_str());
        if (family_ == Family::C166) return FwLibrary::Get().Download(kPort, WriteImage(image_).c_str());
        const std::string file =
            std::string(LINTOR_FIRMWARE_FILES) + (kOlderBuild ? "/old_odd_sizes.BI2" : "/odd_sizes.BI2");
        return FwLibrary::Get().Download(kPort, file.c_str());
    }

    // The loader's timer thread sleeps on the clock once the tester is identified.
    std::size_t Sleepers() const { return emulator->Identified() ? 1u : 0u; }
    bool Quiet() const { return emulator->LineQuiet([] { return true; }); }

    // Reads the command's records, moving the clock by `stepMs` whenever the
    // line is quiet (see NextStepMs), until one that is not progress arrives. `beforeStep`
    // runs first on each round (and may stop the run by returning true).
    std::vector<Record> RecordsWhileStepping(std::uint64_t stepMs, const std::function<bool()>& beforeStep) {
        std::vector<Record> records;
        for (const auto end = std::chrono::steady_clock::now() + kRunLimit; std::chrono::steady_clock::now() < end;) {
            Record r = Read(kPort);
            if (r.result == 0) {
                records.push_back(r);
                if (r.pass != PASS_FIRMWARE_PROGRESS) return records;
                continue;
            }
            if (beforeStep && beforeStep()) return records;
            if (Quiet()) Clock().AdvanceAndSettle(NextStepMs(stepMs), Sleepers());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return records;
    }
    bool Lost() const { return emulator->Counters().repliesLost > 0; }
    // The detection's pause, before the tester's first frame, goes in big
    // steps, at most the pause in all: no answer's wait is cut short by them.
    // With `toDeadlines_`, a step goes to the loader's next time-out (at most
    // `stepMs`), so the clock shows how long the waits lasted.
    std::uint64_t NextStepMs(std::uint64_t stepMs) {
        if (toDeadlines_) {
            const std::uint64_t now = Clock().NowMs();
            const std::uint64_t deadline = Clock().EarliestDeadline().value_or(now + stepMs);
            return deadline > now ? std::min(deadline - now, stepMs) : 0;
        }
        if (!emulator->Frames().empty() || pauseStepped_ >= kDetectionPauseMs) return stepMs;
        pauseStepped_ += kSkipStepMs;
        return kSkipStepMs;
    }
    // What ended a command before its state was reached.
    static std::string Ended(const std::vector<Record>& records) {
        return records.empty() ? "nothing" : "a record of pass " + std::to_string(records.back().pass);
    }

    Family family_ = Family::C166;
    bootemu::Bytes image_;
    int lossCount_ = 1;
    std::uint64_t pauseStepped_ = 0;
    bool toDeadlines_ = false;
};

TEST_F(FwExportsWaits, ALateByteInThePauseAfterATimeOutIsFollowedByTheRepetition) {
    for (const State& s : States()) {
        SCOPED_TRACE(std::string(s.family == Family::C166 ? "C166 " : "PowerPC ") + s.name);
        ASSERT_NO_FATAL_FAILURE(Start(s));
        // Up to the request whose answer is lost; nothing is read meanwhile but progress.
        std::vector<Record> records = RecordsWhileStepping(kLateStepMs, [&] { return Lost(); });
        ASSERT_TRUE(Lost()) << "the state was not reached: " << Ended(records);
        ASSERT_TRUE(records.empty() || records.back().pass == PASS_FIRMWARE_PROGRESS);
        // The time-out; the clock stands in the pause that follows it.
        ASSERT_TRUE(Clock().AdvanceAndSettle(s.waitMs, Sleepers()));
        emulator->SendStray({0x00});  // the answer, too late
        ASSERT_TRUE(emulator->WaitUntil([&] { return Quiet(); }, kRunLimit));
        std::this_thread::sleep_for(kLateByteTaken);
        records = RecordsWhileStepping(kLateStepMs, {});
        ASSERT_FALSE(records.empty()) << "no result: the loader stalled";
        EXPECT_EQ(records.back().pass, PASS_OK);
        if (s.command == Command::Download && s.family == Family::C166) {
            EXPECT_EQ(emulator->Written(0, image_.size()), image_);
        }
        FwLibrary::Get().Close(kPort);
    }
}

TEST_F(FwExportsWaits, EveryStateGivenSilenceFailsWithinItsAttempts) {
    lossCount_ = kLostForGood;
    for (const State& s : States()) {
        SCOPED_TRACE(std::string(s.family == Family::C166 ? "C166 " : "PowerPC ") + s.name);
        ASSERT_NO_FATAL_FAILURE(Start(s));
        std::vector<Record> records = RecordsWhileStepping(kLateStepMs, [&] { return Lost(); });
        ASSERT_TRUE(Lost()) << "the state was not reached: " << Ended(records);
        const std::uint64_t silentFrom = Clock().NowMs();
        const std::uint64_t pause = std::max(kProfile.firstTimerMs, kProfile.detectFirstTimerMs);
        const std::uint64_t limit = kAttempts * (std::max(s.waitMs, RequestWait()) + pause) + kSilenceStepMs;
        toDeadlines_ = true;
        const std::vector<Record> rest = RecordsWhileStepping(kSilenceStepMs, {});
        toDeadlines_ = false;
        records.insert(records.end(), rest.begin(), rest.end());
        ASSERT_FALSE(records.empty()) << "no result: the loader stalled";
        EXPECT_EQ(records.back().pass, PASS_FAILED);
        // The clock moves when the line looks quiet, but the library's port,
        // which the test cannot ask, may still hold a byte it has read: a
        // time-out can then come early, and its repetition reach the
        // emulator inside a block, which it refuses. Once it refused
        // anything the tester was not silent, and the cause may say so.
        if (emulator->Counters().nacksSent == 0) {
            EXPECT_EQ(records.back().reason, FW_FAILED_NO_ANSWER);
        }
        EXPECT_LE(Clock().NowMs() - silentFrom, limit);
        FwLibrary::Get().Close(kPort);
    }
}

}  // namespace
