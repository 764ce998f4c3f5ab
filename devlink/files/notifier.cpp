#include "devlink/files/notifier.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace devlink {

namespace {

std::mutex g_sinkMutex;
std::shared_ptr<const TraceSink> g_sink;
std::atomic<Notifier*> g_notifier{nullptr};

class TracingNotifier final : public Notifier {
public:
    void ShowMessage(std::string_view text, BoxIcon) override { Trace(text); }
    void Beep(std::string_view why) override { Trace(std::string("beep: ").append(why)); }
};

}  // namespace

void SetTraceSink(TraceSink sink) {
    auto shared = sink ? std::make_shared<const TraceSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(shared);
}

void Trace(std::string_view text) {
    std::shared_ptr<const TraceSink> sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) (*sink)(text);  // outside the lock: a sink may trace or be replaced
}

Notifier& CurrentNotifier() {
    static TracingNotifier tracing;
    Notifier* n = g_notifier.load();
    return n != nullptr ? *n : tracing;
}

void SetNotifier(Notifier* notifier) { g_notifier.store(notifier); }

}  // namespace devlink
