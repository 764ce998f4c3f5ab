/*
 * Appends record copies at the back and takes them from the front, so they leave in posting order.
 */
#include "devlink/core/result_queue.h"

#include "platform/message_sink.h"

namespace devlink {

void ResultQueue::Post(const ResultRecord& record, std::uintptr_t wParam, std::intptr_t lParam) {
    records_.push_back(record);
    platform::PostTo(sink_, RESULT_MESSAGE, wParam, lParam);
}

std::optional<ResultRecord> ResultQueue::Pop() {
    if (records_.empty()) return std::nullopt;
    // Copied out first, because pop_front destroys the element front() refers to.
    ResultRecord record = records_.front();
    records_.pop_front();
    return record;
}

}  // namespace devlink
