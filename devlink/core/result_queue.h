#pragma once
// An unbounded first-in-first-out list of ResultRecord copies that announces
// each record by posting RESULT_MESSAGE to its sink, once the record is
// queued. Without a sink records are queued all the same.
//
// Not locked by itself: the library's global lock guards it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "devlink/devlink.h"

namespace devlink {

class ResultQueue {
public:
    void SetSink(const MessageSink* sink) { sink_ = sink; }
    const MessageSink* Sink() const { return sink_; }

    void Post(const ResultRecord& record, std::uintptr_t wParam, std::intptr_t lParam);
    // The oldest record, removed from the queue; nothing when it is empty.
    std::optional<ResultRecord> Pop();
    std::size_t Count() const { return records_.size(); }
    void Clear() { records_.clear(); }

private:
    std::deque<ResultRecord> records_;
    const MessageSink* sink_ = nullptr;
};

}  // namespace devlink
