#include "lintor/session/message_handler.h"

#include <cmath>

#include "devlink/devlink.h"
#include "common/text_input.h"
#include "lintor/session/layer_displays.h"

namespace lintor {

namespace {
constexpr const char* kInvalidMessagePrompt = "recieved invalid message";
constexpr int kPumpsAfterARecord = 2;
}  // namespace

bool IsInvalidJob(std::intptr_t job) {
    return job < DVLC_DLL_VERSION || job > kLastJobId ||
           (job >= DVLC_FW_OPEN_COMM_PORT && job <= DVLC_FW_START);
}

bool EndsWaitForLastJob(std::intptr_t job) {
    if (IsInvalidJob(job)) return false;
    switch (job) {
        case DVLC_UPLOADTR_TEST_RESULT:
        case DVLC_DETECTED_LINE:
        case DVLC_INCOMMING_CALL:
        case DVLC_CONNECTED_INFO:
        case DVLC_CONNECTION_INFO:
            return false;
        default:
            return true;
    }
}

bool IsCallForwardingJob(std::intptr_t job) {
    return job == DVLC_CFI || job == DVLC_CFI_DELETE || job == DVLC_CFI_PROVIDE;
}

namespace {
bool IsCallForwardingEntry(Test_Dll& dll) {
    return std::round(LeadingNumber(dll.StringA())) == kCallForwardingEntry;
}
}  // namespace

MessageStep HandleResultMessage(std::intptr_t lParam, LintorState& state, Test_Dll& dll,
                                const std::function<void()>& pumpOnce) {
    if (state.AbortAll) return MessageStep::Ignored;
    const bool forwarding = IsCallForwardingJob(lParam);
    // Job 17 ends only the line-detection wait.
    if (lParam == DVLC_DETECTED_LINE)
        state.LineDetected = true;
    // Only the answer a wait waits for sets LastJob: a late or unasked one
    // handled in the same pump must not hide it.
    const bool awaited = EndsWaitForLastJob(lParam) && state.Awaits(lParam);
    if (awaited && !forwarding) state.LastJob = static_cast<std::int16_t>(lParam);
    const bool fetched = dll.ReadResultRecord();
    // The forwarding list comes as entries and then the record that ends
    // the job: only that one (or a refusal without a record) is the answer.
    if (awaited && forwarding && !(fetched && IsCallForwardingEntry(dll)))
        state.LastJob = static_cast<std::int16_t>(lParam);
    if (!fetched) {
        if (pumpOnce) pumpOnce();
        return MessageStep::NoRecord;
    }
    return MessageStep::Record;
}

MessageHandler::MessageHandler(LintorState& state, Test_Dll& dll, report::ReportPages& pages)
    : state_(state), dll_(dll), pages_(pages) {}

void MessageHandler::SetReferenceData(const Defaults& limits, const ReferenceTables& tables) {
    limits_ = limits;
    tables_ = tables;
}

MessageStep MessageHandler::Handle(std::intptr_t lParam, const std::function<void()>& pumpOnce) {
    const MessageStep step = HandleResultMessage(lParam, state_, dll_, pumpOnce);
    if (step != MessageStep::Record) return step;
    if (IsInvalidJob(lParam)) {
        if (hooks.showInvalid) hooks.showInvalid(kInvalidMessagePrompt + SignedText(lParam));
    } else {
        Act(lParam);
    }
    if (pumpOnce)
        for (int i = 0; i < kPumpsAfterARecord; ++i) pumpOnce();
    return step;
}

void MessageHandler::Act(std::intptr_t job) {
    Test_Dll& r = dll_;
    switch (job) {
        case DVLC_OPEN_COMM_PORT:
            if (r.PassA != PASS_OK) PortNotOpened();
            return;
        case DVLC_LAYER1:
            ShowLayer1(r, state_.UInterface, limits_, tables_.CauseTexts, pages_.line);
            break;
        case DVLC_LAYER2:
            ShowLayer2(r, tables_.CauseTexts, pages_.line);
            break;
        case DVLC_BERT:
            if (r.PassA != PASS_OK) return;
            for (std::size_t i = 0; i < pages_.bert.g821.size(); ++i) pages_.bert.g821[i] = r.Strings[i];
            break;
        case DVLC_UPLOAD_TEST_RESULT_LIST:
        case DVLC_CLEAR_TEST_RESULT:
            for (std::size_t i = 0; i < StoredTests.size(); ++i) StoredTests[i] = r.Strings[i];
            break;
        case DVLC_UPLOADTR_TEST_RESULT:
            if (hooks.beginConversion) hooks.beginConversion(r.StringPath);
            return;
        case DVLC_DETECTED_LINE:
            state_.UInterface = LeadingNumber(r.StringA()) != 1;
            return;
        case DVLC_INCOMMING_CALL:
            IncomingCallArrived();
            return;
        case DVLC_CONNECTED_INFO:
            if (!r.StringA().empty()) Status.Calling = r.StringA();
            if (!r.StringB().empty()) Status.Called = r.StringB();
            ReceivedNumber = r.StringB();
            if (!r.StringC().empty()) Status.Connected = r.StringC();
            break;
        case DVLC_COMVERV_VTM2LNT:
            if (hooks.conversionStep) hooks.conversionStep();
            return;
        case DVLC_TRACE_ON:
        case DVLC_TRACE_OFF:
            if (hooks.traceAnswered) hooks.traceAnswered(job, r.PassA == PASS_OK);
            return;
        case DVLC_CFI:
        case DVLC_CFI_DELETE:
        case DVLC_CFI_PROVIDE:
            CFResult(job);
            return;
        default:
            return;  // the waiting run reads the record copy
    }
    if (hooks.modelsChanged) hooks.modelsChanged();
}

void MessageHandler::CFResult(std::intptr_t job) {
    if (job != DVLC_CFI) return;
    // An entry of the list, or an end record that says so, means forwarding is active.
    if ((dll_.PassA == PASS_OK && IsCallForwardingEntry(dll_)) || dll_.PassA == PASS_CALL_FORWARDING_ACTIVE)
        state_.CallForwardActive = true;
}

void MessageHandler::PortNotOpened() {
    if (state_.PortOpenWaiting) {
        // The connection sequence tells a refusal from a time-out by LastJob.
        state_.LastJob = kLastJobPortRefused;
        state_.WaitTimedOut = true;
        return;
    }
    // The link went down under a connected program: every wait ends, and
    // nothing looks connected until the user starts anew.
    state_.AbortAll = true;
    state_.Connected = false;
    state_.SerialLinkOpen = false;
    if (hooks.linkLost) hooks.linkLost();
}

void MessageHandler::IncomingCallArrived() {
    IncomingIndex = NextIncomingIndex(IncomingIndex);
    const std::string now = hooks.dateTimeNow ? hooks.dateTimeNow() : std::string();
    const IncomingCall call = IncomingCallOf(dll_, tables_, now);
    if (hooks.showIncoming) hooks.showIncoming(IncomingIndex, call);
}

}  // namespace lintor
