#include "devlink/core/job_api.h"

#include "devlink/core/record_delivery.h"

#include <cstring>
#include <utility>

namespace devlink {

JobApi& JobApi::Library() {
    static JobApi api;
    return api;
}

void JobApi::SetSessionHooks(SessionHooks hooks) {
    auto held = Hold();
    hooks_ = std::move(hooks);
}

void JobApi::PostResult(const ResultRecord& record, std::uintptr_t wParam, std::intptr_t lParam) {
    auto held = Hold();
    results_.Post(record, wParam, lParam);
}

bool JobApi::BeginJob(std::int32_t job) {
    auto held = Hold();
    const bool idle = state_.currentJob == DVLC_NONE;
    const bool isBreak = job == DVLC_BREAK;
    // Break only takes over a running job; anything else only starts on an idle slot.
    if (idle != isBreak) {
        state_.currentJob = job;
        state_.currentRecord = {};
        return true;
    }
    PostResult(state_.currentRecord, kWParamRefused, job);
    return false;
}

void JobApi::EndJob() {
    auto held = Hold();
    state_.currentJob = DVLC_NONE;
    state_.uploadTarget.clear();
    state_.dataCallPhase = DataCallPhase::Idle;
    state_.lastTestBlock = {};
}

std::int32_t JobApi::CurrentJob() const {
    auto held = Hold();
    return state_.currentJob;
}

void JobApi::ResetConverter() {
    if (hooks_.resetConverter) hooks_.resetConverter();
}

void JobApi::TestThread(const MessageSink* sink) {
    auto held = Hold();
    state_.configured = false;
    // Forgotten, not closed: the caller ends the previous use with EndTestThread.
    state_.connection = nullptr;
    ResetConverter();
    results_.Clear();
    conversions_.Clear();
    results_.SetSink(sink);
    // The current job stays: a reply still on its way ends it as usual.
    state_.currentRecord = {};
    state_.uploadTarget.clear();
    state_.dataCallPhase = DataCallPhase::Idle;
    state_.lastTestBlock = {};
    state_.traceTarget.clear();
}

void JobApi::EndTestThread() {
    auto held = Hold();
    if (state_.connection != nullptr) {
        if (hooks_.closeConnection) hooks_.closeConnection(state_.connection);
        state_.connection = nullptr;
    }
    EndJob();
    ResetConverter();
    results_.Clear();
    conversions_.Clear();
    // The connection's trace file went with the connection.
    state_.traceTarget.clear();
}

std::int32_t JobApi::ReadStructure(const RecordBuffers& out) {
    auto held = Hold();
    const std::optional<ResultRecord> record = results_.Pop();
    if (!record) {
        *out.available = 0;
        return kNoRecord;
    }
    DeliverRecord(*record, out);
    return kRecordDelivered;
}

}  // namespace devlink
