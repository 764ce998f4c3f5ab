#pragma once
// The loader job's event sink: the device loader, the port and the firmware
// file call it, and it hands everything to its job. Log texts get the local
// time in front and go to the job's owner.
#include <cstdarg>
#include <cstdint>

#include "devlink/loader/event_client.h"
#include "platform/format_text.h"

namespace devlink::loader {

class CKZJob;

class CKZJobState : public CKZEventClient {
public:
    static constexpr std::size_t kLogSize = platform::kTraceLineSize;

    explicit CKZJobState(CKZJob& job) : job_(job) {}

    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) override;
    std::int32_t OnStringEvent(std::int32_t category, const char* text) override { return OnLog(category, text); }

    // "hh:mm:ss:mmm " and the text, to the owner.
    std::int32_t OnLog(std::int32_t category, const char* text);
    std::int32_t OnProgress(std::int32_t value, const char* text);
    void LogF(std::int32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    CKZJob& job_;
};

}  // namespace devlink::loader
