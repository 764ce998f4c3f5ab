#include "devlink/files/notifier.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace devlink {

namespace {

std::mutex g_sinkMutex;
std::shared_ptr<const TraceSink> g_sink;

class TracingNotifier final : public Notifier {
public:
    void ShowMessage(std::string_view text, BoxIcon) override { Trace(text); }
    void Beep(std::string_view why) override { Trace(std::string("beep: ").append(why)); }
};

// A program's C callback as a notifier. The texts become NUL-terminated
// copies that live for the call.
class CallbackNotifier final : public Notifier {
public:
    CallbackNotifier(NoticeCallback callback, void* context) : callback_(callback), context_(context) {}
    void ShowMessage(std::string_view text, BoxIcon icon) override {
        callback_(context_, NOTICE_BOX, icon == BoxIcon::Warning ? NOTICE_ICON_WARNING : NOTICE_ICON_NONE,
                  std::string(text).c_str());
    }
    void Beep(std::string_view why) override {
        callback_(context_, NOTICE_BEEP, NOTICE_ICON_WARNING, std::string(why).c_str());
    }

private:
    NoticeCallback callback_;
    void* context_;
};

// The receiver of the notices, with the calls it has in flight. Setting a
// receiver waits only for the calls of the one it replaces: later notices
// already go to the new one, so however many come, the wait is short, and no
// call reaches a receiver once it has been replaced. No lock is held during a
// call, so a receiver may itself give a notice.
class ProgramNotices final : public Notifier {
public:
    void ShowMessage(std::string_view text, BoxIcon icon) override {
        InFlight call(*this);
        call.Receiver().ShowMessage(text, icon);
    }
    void Beep(std::string_view why) override {
        InFlight call(*this);
        call.Receiver().Beep(why);
    }
    void Set(Notifier* program, std::unique_ptr<CallbackNotifier> callback) {
        auto next = std::make_shared<Slot>();
        next->notifier = callback ? callback.get() : program;
        next->owned = std::move(callback);
        std::unique_lock lock(mutex_);
        const std::shared_ptr<Slot> previous = std::exchange(current_, std::move(next));
        idle_.wait(lock, [&] { return previous->calls == 0; });
    }

private:
    struct Slot {
        Notifier* notifier = nullptr;  // nullptr: the default
        std::unique_ptr<CallbackNotifier> owned;
        int calls = 0;
    };
    // One notice's hold on the current receiver.
    class InFlight {
    public:
        explicit InFlight(ProgramNotices& notices) : notices_(notices) {
            std::lock_guard lock(notices_.mutex_);
            slot_ = notices_.current_;
            ++slot_->calls;
        }
        ~InFlight() {
            std::lock_guard lock(notices_.mutex_);
            if (--slot_->calls == 0) notices_.idle_.notify_all();
        }
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        Notifier& Receiver() const { return slot_->notifier != nullptr ? *slot_->notifier : notices_.tracing_; }

    private:
        ProgramNotices& notices_;
        std::shared_ptr<Slot> slot_;
    };

    std::mutex mutex_;
    std::condition_variable idle_;
    std::shared_ptr<Slot> current_ = std::make_shared<Slot>();
    TracingNotifier tracing_;
};

ProgramNotices& Notices() {
    static ProgramNotices notices;
    return notices;
}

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

Notifier& CurrentNotifier() { return Notices(); }

void SetNotifier(Notifier* notifier) { Notices().Set(notifier, nullptr); }

void SetNoticeCallback(NoticeCallback callback, void* context) {
    Notices().Set(nullptr, callback != nullptr ? std::make_unique<CallbackNotifier>(callback, context) : nullptr);
}

}  // namespace devlink
