/*
 * Takes each test request through two steps: claim the job slot, then build a block and give it to
 * the connection. A step that can fail first marks its place in the current record. Once the claim
 * succeeds, each path must either launch the test, whose replies end the job, or free the slot
 * before posting the failure. The job API's lock is taken first, because the record, the slot and
 * the stored numbers are shared state.
 */
#include "devlink/jobs/tester_test_jobs.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "devlink/jobs/tester_test_blocks.h"

namespace devlink {
namespace {

// The places of these exports beyond those of job_steps.h (module 1).
constexpr Site kSiteNotConfigured = 9;
constexpr Site kSiteOutOfRange = 10;
constexpr Site kSiteCreate = 11;

std::string_view TextOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view{};
}

// Views into the state, not copies: they hold only while the stored numbers stay unchanged, so the
// block must be built while the lock is held.
blocks::CallNumbers Numbers(const JobState& state) {
    return {state.b1Number, state.b2Number, state.speechNumber};
}

}  // namespace

// The connection is tested before the slot, so a request with no tester never takes a slot that it
// would have to free.
bool TestJobs::Begin(std::int32_t job) {
    Mark(job, kSiteNoConnection);
    if (api_.State().connection == nullptr) {
        Post(kWParamRefused, job);
        return false;
    }
    Mark(job, kSiteBegin);
    return api_.BeginJob(job);
}

// Nonzero means success from both connection calls. A failure of either falls through to one
// shared ending, and the place marked last tells them apart: 11 for the creation, 3 for the start.
void TestJobs::Start(std::int32_t job, const TestBlockBytes& block) {
    JobState& state = api_.State();
    // Kept before the block goes out, so a reply that comes back on this
    // thread already finds it; a refusal clears it again with the job.
    state.lastTestBlock = block;
    if (job == DVLC_DATA_CALL) state.dataCallPhase = DataCallPhase::Running;

    TestBlock test{};
    static_assert(sizeof test == sizeof block);
    std::memcpy(&test, block.data(), sizeof test);
    Mark(job, kSiteCreate);
    if (handles_.CreateTest(state.connection, &test) != 0) {
        Mark(job, kSiteCommand);
        if (handles_.StartTest(state.connection) != 0) return;  // the replies end the job
    }
    api_.EndJob();
    state.currentRecord.PassA = PASS_FAILED;
    PostLocation(job);
}

void TestJobs::Layer1() {
    auto held = api_.Hold();
    if (Begin(DVLC_LAYER1)) Start(DVLC_LAYER1, blocks::Layer1());
}

void TestJobs::Layer2() {
    auto held = api_.Hold();
    if (Begin(DVLC_LAYER2)) Start(DVLC_LAYER2, blocks::Layer2());
}

void TestJobs::DataCall(std::int32_t direction) {
    auto held = api_.Hold();
    const JobState& state = api_.State();
    // Tests the connection here although Begin does so again, so that a missing connection is
    // reported ahead of missing numbers.
    Mark(DVLC_DATA_CALL, kSiteNoConnection);
    if (state.connection == nullptr) return Post(kWParamRefused, DVLC_DATA_CALL);
    // Without SetConfiguration there are no numbers to call: no job begins.
    Mark(DVLC_DATA_CALL, kSiteNotConfigured);
    if (!state.configured) return Post(kWParamRefused, DVLC_DATA_CALL);
    if (Begin(DVLC_DATA_CALL)) Start(DVLC_DATA_CALL, blocks::DataCall(direction, Numbers(state)));
}

void TestJobs::Service(std::int32_t kind, std::int32_t value, std::int32_t templateIndex) {
    auto held = api_.Hold();
    if (!Begin(DVLC_SERVICE)) return;
    const std::optional<TestBlockBytes> block = blocks::Service(kind, value, templateIndex, Numbers(api_.State()));
    // The slot is already held here, so an unusable kind such as 17 or -1 has to free it;
    // otherwise the job would stay marked as running.
    if (!block) {
        Mark(DVLC_SERVICE, kSiteOutOfRange);
        api_.EndJob();
        return Post(kWParamRefused, DVLC_SERVICE);
    }
    Start(DVLC_SERVICE, *block);
}

void TestJobs::Supplimentary(std::int32_t code, std::int32_t bearerKind, const char* number, const char* userText) {
    auto held = api_.Hold();
    if (!Begin(DVLC_SUPPL_SERVICE)) return;
    const std::optional<std::uint8_t> testerCode = blocks::SupplementaryTesterCode(code);
    // A caller code outside 0 to 19 ends up here. Unlike a refused service kind, the record goes
    // out with the marked place as wParam.
    if (!testerCode) {
        Mark(DVLC_SUPPL_SERVICE, kSiteOutOfRange);
        api_.EndJob();
        return PostLocation(DVLC_SUPPL_SERVICE);
    }
    Start(DVLC_SUPPL_SERVICE, blocks::Supplementary(*testerCode, bearerKind, TextOf(number), TextOf(userText),
                                                    Numbers(api_.State()), profile_.numberForCode4));
}

// The user pattern has no field of its own in the block (bytes 58-59 carry
// the fixed value of every call block), so it is not sent.
void TestJobs::BERT(std::int32_t channel, std::int32_t serviceIndex, const char* duration, std::int32_t patternIndex,
                    const char* /*userPattern*/, const char* number) {
    auto held = api_.Hold();
    if (!Begin(DVLC_BERT)) return;
    // A null duration becomes empty text and so 0 hours and 0 minutes, which does not stop the
    // test from starting.
    const blocks::BertRequest request{channel, serviceIndex, blocks::ParseDuration(TextOf(duration)), patternIndex,
                                      TextOf(number)};
    Start(DVLC_BERT, blocks::Bert(request, Numbers(api_.State())));
}

void TestJobs::CFI(const char* number) {
    auto held = api_.Hold();
    if (Begin(DVLC_CFI)) Start(DVLC_CFI, blocks::ForwardingQuery(TextOf(number)));
}

void TestJobs::CFI_Delete(std::int32_t forwardType, std::int32_t service, const char* number) {
    auto held = api_.Hold();
    if (Begin(DVLC_CFI_DELETE))
        Start(DVLC_CFI_DELETE, blocks::ForwardingErase(forwardType, service, TextOf(number)));
}

void TestJobs::CFI_Provide(std::int32_t forwardType, std::int32_t service, const char* number,
                           const char* forwardTo) {
    auto held = api_.Hold();
    if (Begin(DVLC_CFI_PROVIDE))
        Start(DVLC_CFI_PROVIDE,
              blocks::ForwardingRegister(forwardType, service, TextOf(number), TextOf(forwardTo)));
}

}  // namespace devlink
