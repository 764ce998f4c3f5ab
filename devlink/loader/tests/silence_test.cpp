// Every state of both device loader families in both builds that waits for
// the boot loader ends in a result: given silence it fails once its
// repetitions are spent, and a byte that comes late, in the pause after a
// time-out, neither stalls it nor is taken for an answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "devlink/loader/dravik_gen2_old.h"
#include "devlink/loader/tests/loader_fixture.h"
#include "testing/bootloader/older_records.h"

namespace {

using namespace loader_test;

enum class Family { C166, PowerPc };

// The clock's step while waiting for a job to end; results are therefore timed only to within 10
// ms.
constexpr std::uint64_t kStepMs = 10;
constexpr std::uint32_t kBlock = 2048;
constexpr std::uint32_t kImage = 3 * kBlock;  // a first, a middle and a last block
// The first try counts as well as the repetitions.
constexpr std::uint32_t kAttempts = CKZDravik::kMaxRepetitions + 1;
constexpr std::uint32_t kRate = 9600;         // the loaders are not switched here
constexpr std::uint32_t kDwordCommand = 0x40;

// The common pointer type works because both PowerPC loaders derive from the C166 one. Only the
// PowerPC family has a separate class for the older build; the C166 loader differs by its profile
// alone.
std::unique_ptr<CKZDravik166Type> MakeLoader(Family family, const LoaderProfile& profile, CKZEventClient& sink,
                                             platform::Clock& clock) {
    if (family == Family::C166) return std::make_unique<CKZDravik166Type>(sink, false, clock, profile);
    if (profile.generation == BootGeneration::Older) return std::make_unique<CKZDravikGen2OldType>(sink, clock, profile);
    return std::make_unique<CKZDravikGen2Type>(sink, clock, profile);
}

Bytes RecordOf(Family family, const LoaderProfile& profile) {
    if (family == Family::C166) return C166Record();
    bootemu::VersionFields v;
    v.structure = bootemu::kStructurePowerPc;
    return profile.generation == BootGeneration::Older ? bootemu::OlderPowerPcRecord(v, {}) : bootemu::VersionRecord(v);
}

// The check byte covers the record only, not the 0x00 in front of it.
Bytes VersionTwoAnswer() {
    const Bytes record = bootemu::VersionTwoRecord({});
    Bytes answer{0x00};
    answer.insert(answer.end(), record.begin(), record.end());
    answer.push_back(bootemu::CheckByte(record));
    return answer;
}

// The longest pause a loader of this build makes before it asks again.
std::uint64_t LongestPause(const LoaderProfile& p) { return std::max(p.firstTimerMs, p.detectFirstTimerMs); }

std::uint64_t RequestWait(const LoaderProfile& p) {
    return static_cast<std::uint64_t>(RateWait(p.requestPerBaud, kRate, p.requestExtraMs));
}

// A loader of one family and build on a ManualClock, with the steps that
// bring it to each waiting state.
class Waiting : public ::testing::TestWithParam<std::tuple<Family, const LoaderProfile*>> {
protected:
    struct State {
        std::string name;
        std::function<void()> reach;  // from a new loader to the state, its request sent
        std::uint64_t waitMs;         // its documented wait for the answer
    };

    // The profile is bound by reference to the object whose address is the test parameter, so it
    // must outlive the test.
    Waiting() : family_(std::get<0>(GetParam())), profile_(*std::get<1>(GetParam())) {}

    // Gives each state an unused loader and an empty sink, while the clock simply runs on. The
    // steps returned by States() reach the loader through the fixture, so they act on whichever
    // one is current when they are called.
    void Fresh() {
        sink_ = std::make_unique<RecordingSink>();
        sink_->image.assign(kImage, 0x5A);
        loader_ = MakeLoader(family_, profile_, *sink_, clock_);
    }
    void Advance(std::uint64_t ms) {
        clock_.Advance(ms);
        loader_->FireDueTimers();
    }
    // Taken by value because OnEvent wants a pointer to writable data.
    void Answer(Bytes bytes) { loader_->OnEvent(kEventReceived, static_cast<std::int32_t>(bytes.size()), bytes.data()); }
    int Results() const { return sink_->Count(kEventJobDone) + sink_->Count(kEventJobFailed); }
    std::size_t Sent() const { return sink_->Sent().size(); }

    void Detect() {
        loader_->DetectDevice();
        Advance(profile_.detectFirstTimerMs);
        Answer(VersionAnswer(RecordOf(family_, profile_)));
        // The current PowerPC build asks for a second record before it reports detection as done;
        // the other three combinations finish after one answer.
        if (family_ == Family::PowerPc && profile_.generation == BootGeneration::Current) Answer(VersionTwoAnswer());
        ASSERT_EQ(sink_->Count(kEventJobDone), 1);
        sink_->Clear();
    }
    void StartDownload() {
        Detect();
        TransferRecord record = BlankTransferRecord();
        record.length = kImage;
        ASSERT_EQ(loader_->DownloadCode(&record), 1);
        Advance(profile_.firstTimerMs);
        // These two answers bring both families to the same point, the request for the first
        // block, so that Acknowledge can count alike for either.
        if (family_ == Family::PowerPc) {  // the start-up block goes first
            Answer({0x00});
            Answer({0x00});
        }
    }
    // Acknowledges `n` answers of the download after its first request.
    void Acknowledge(int n) {
        StartDownload();
        for (int i = 0; i < n; ++i) Answer({0x00});
    }

    // Lists the states for this family and build: eight shared ones, plus the upload request for
    // C166, or the start-up head and body for PowerPC and, in the current build, the second
    // version answer. The steps outlive this call, so they must not refer to its local variables.
    std::vector<State> States() {
        const LoaderProfile& p = profile_;
        const std::uint64_t blockWait =
            static_cast<std::uint64_t>(RateWait(std::uint64_t{kBlock} * p.blockBytePerBaud, kRate, p.blockExtraMs));
        // The older build waits for its last block as for a middle one, while the current build
        // has a fixed time for it.
        const std::uint64_t lastWait = p.generation == BootGeneration::Older ? blockWait : p.lastBlockAckMs;
        std::vector<State> states = {
            {"version answer",
             [&] {
                 loader_->DetectDevice();
                 Advance(profile_.detectFirstTimerMs);
             },
             static_cast<std::uint64_t>(RateWait(p.versionPerBaud, kRate, p.versionExtraMs))},
            {"rate answer",
             [&] {
                 Detect();
                 // Switching to the rate already assumed exercises the rate answer without
                 // changing the waits computed from kRate.
                 loader_->SwitchBaud(kRate);
                 Advance(profile_.firstTimerMs);
             },
             p.baudAnswerMs},
            {"first block request", [&] { Acknowledge(0); }, RequestWait(p)},
            {"first block", [&] { Acknowledge(1); }, p.firstBlockAckMs},
            {"middle block request", [&] { Acknowledge(2); }, RequestWait(p)},
            {"middle block", [&] { Acknowledge(3); }, blockWait},
            {"last block", [&] { Acknowledge(5); }, lastWait},
            {"32-bit write", [&] {
                 Detect();
                 // No clock step follows, unlike in the other states: the write's request needs no
                 // timer before it goes out.
                 loader_->WriteDword(kDwordCommand, 1);
             },
             RequestWait(p)},
        };
        if (family_ == Family::C166) {
            states.push_back({"upload request",
                              [&] {
                                  Detect();
                                  TransferRecord record = BlankTransferRecord();
                                  ASSERT_EQ(loader_->UploadCode(&record), 1);
                                  Advance(profile_.firstTimerMs);
                              },
                              p.uploadRequestMs});
        } else {
            // The body is one byte longer than a block because of its check byte.
            const std::uint64_t startUpWait = static_cast<std::uint64_t>(
                RateWait(std::uint64_t{kBlock + 1} * p.startUpAckPerBaud, kRate, p.startUpAckMs));
            auto startUp = [&](int answers) {
                Detect();
                TransferRecord record = BlankTransferRecord();
                record.length = kImage;
                ASSERT_EQ(loader_->DownloadCode(&record), 1);
                Advance(profile_.firstTimerMs);
                for (int i = 0; i < answers; ++i) Answer({0x00});
            };
            // The helper lambda is a local, so each step keeps a copy; a reference to it would
            // dangle once this method returns.
            states.push_back({"start-up head", [=] { startUp(0); }, RequestWait(p)});
            states.push_back({"start-up body", [=] { startUp(1); }, startUpWait});
            if (p.generation == BootGeneration::Current)
                states.push_back({"version-two answer",
                                  [&] {
                                      loader_->DetectDevice();
                                      Advance(profile_.detectFirstTimerMs);
                                      Answer(VersionAnswer(RecordOf(family_, profile_)));
                                  },
                                  static_cast<std::uint64_t>(RateWait(p.versionTwoPerBaud, kRate, p.versionTwoExtraMs))});
        }
        return states;
    }

    // Moves the clock in small steps until the job has ended or `limitMs` has passed.
    bool EndsWithin(std::uint64_t limitMs) {
        // The limit is inclusive, so the clock may run one step beyond it: a limit of 100 allows
        // eleven steps, or 110 ms. The loop stops early as soon as the job ends.
        for (std::uint64_t t = 0; t <= limitMs && loader_->JobRunning(); t += kStepMs) Advance(kStepMs);
        return !loader_->JobRunning();
    }

    Family family_;
    const LoaderProfile& profile_;
    platform::ManualClock clock_;
    std::unique_ptr<RecordingSink> sink_;
    // Declared after the sink and the clock, so at the end of the test it is destroyed before
    // them.
    std::unique_ptr<CKZDravik166Type> loader_;
};

TEST_P(Waiting, EveryStateGivenSilenceFailsWithinItsAttempts) {
    Fresh();
    for (const State& state : States()) {
        SCOPED_TRACE(state.name);
        Fresh();
        state.reach();
        // Without this check, a state whose steps had already ended the job would pass the time
        // limit at once and prove nothing.
        ASSERT_TRUE(loader_->JobRunning());
        // Each attempt waits at most the state's wait or a repeated request's, after a pause.
        const std::uint64_t limit = kAttempts * (std::max(state.waitMs, RequestWait(profile_)) + LongestPause(profile_));
        EXPECT_TRUE(EndsWithin(limit));
        EXPECT_EQ(sink_->Count(kEventJobFailed), 1);
        // Together with the line above, this rules out a success reported beside the failure, and
        // a second failure.
        EXPECT_EQ(Results(), 1);
    }
}

TEST_P(Waiting, ALateByteInThePauseAfterATimeOutStallsNoState) {
    Fresh();
    for (const State& state : States()) {
        SCOPED_TRACE(state.name);
        Fresh();
        state.reach();
        const std::size_t sentBefore = Sent();
        // Exactly the documented wait, which leaves the loader in the pause before it asks again.
        Advance(state.waitMs);  // the time-out
        Answer({0x00});         // the answer, too late
        Advance(LongestPause(profile_));
        // More must have been sent once the pause is over. A loader that took the late byte for
        // its answer, or let it cancel the pending timer, could stay silent here.
        EXPECT_GT(Sent(), sentBefore) << "the loader asked no more";
        const std::uint64_t limit =
            2 * kAttempts * (std::max({state.waitMs, RequestWait(profile_), std::uint64_t{profile_.firstBlockAckMs}}) +
                             LongestPause(profile_));
        EXPECT_TRUE(EndsWithin(limit));
        // Exactly one result is demanded, but not which one, unlike in the test of pure silence.
        EXPECT_EQ(Results(), 1);
    }
}

// Builds names such as C166Old and PowerPcNew. GoogleTest requires them to be unique and free of
// spaces and punctuation.
std::string Name(const ::testing::TestParamInfo<Waiting::ParamType>& info) {
    return std::string(std::get<0>(info.param) == Family::C166 ? "C166" : "PowerPc") +
           (std::get<1>(info.param)->generation == BootGeneration::Older ? "Old" : "New");
}

// Two families times two profiles give four instances, and each runs both tests over all its
// states.
INSTANTIATE_TEST_SUITE_P(BothFamiliesBothBuilds, Waiting,
                         ::testing::Combine(::testing::Values(Family::C166, Family::PowerPc),
                                            ::testing::Values(&kNewLoader, &kOldLoader)),
                         Name);

}  // namespace
