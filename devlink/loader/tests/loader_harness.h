#pragma once
// The loader job's place for end-to-end runs: a sink that counts the
// identification run, creates the device loader, routes its events to the
// port and serves or collects the firmware bytes in memory.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "devlink/loader/com_port.h"
#include "devlink/loader/dravik_gen2.h"
#include "devlink/loader/identification_run.h"

namespace loader_test {

class JobSink : public devlink::loader::CKZEventClient {
public:
    using Bytes = std::vector<std::uint8_t>;

    JobSink(devlink::loader::CKZComPort& port, platform::Clock& clock) : port_(port), clock_(clock) {}

    std::int32_t OnStringEvent(std::int32_t, const char*) override { return devlink::loader::kFailure; }

    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) override {
        using namespace devlink::loader;
        auto* bytes = static_cast<std::uint8_t*>(data);
        switch (code) {
            case kEventReceived: {
                if (CKZDravik* l = loader_.load()) return l->OnEvent(code, length, data);
                // Not under mutex_: the new loader's jobs take its lock, and its events then take mutex_.
                std::lock_guard g(identifyMutex_);
                run_.Feed(std::span(bytes, static_cast<std::size_t>(length)));
                owned_ = CreateDravikLoader(run_.count, run_.last, *this, clock_);
                loader_.store(owned_.get());
                return owned_ ? 0 : kFailure;
            }
            case kEventSend:
            case kEventSetBaud: return port_.OnEvent(code, length, data);
            case kEventReadFile: {
                std::lock_guard g(mutex_);
                for (std::int32_t i = 0; i < length; ++i, ++readAt_) bytes[i] = readAt_ < image_.size() ? image_[readAt_] : 0;
                return 0;
            }
            case kEventWriteFile: {
                std::lock_guard g(mutex_);
                written_.insert(written_.end(), bytes, bytes + length);
                return 0;
            }
            case kEventCloseFile: return 0;
            case kEventJobDone:
            case kEventJobFailed: {
                std::lock_guard g(mutex_);
                outcomes_.push_back(code);
                done_.notify_all();
                return 0;
            }
            default: return 0;
        }
    }

    devlink::loader::CKZDravik* Loader() const { return loader_.load(); }
    void SetImage(Bytes image) {
        std::lock_guard g(mutex_);
        image_ = std::move(image);
        readAt_ = 0;
    }
    Bytes Written() const {
        std::lock_guard g(mutex_);
        return written_;
    }
    std::vector<std::int32_t> Outcomes() const {
        std::lock_guard g(mutex_);
        return outcomes_;
    }
    // Stops the loader's timer thread before the port goes (call after stopping the port).
    void DropLoader() {
        loader_.store(nullptr);
        owned_.reset();
    }

private:
    devlink::loader::CKZComPort& port_;
    platform::Clock& clock_;
    mutable std::recursive_mutex mutex_;
    std::mutex identifyMutex_;  // only the port's thread identifies
    std::condition_variable_any done_;
    devlink::loader::IdentificationRun run_;
    std::unique_ptr<devlink::loader::CKZDravik> owned_;
    std::atomic<devlink::loader::CKZDravik*> loader_{nullptr};
    Bytes image_;
    std::size_t readAt_ = 0;
    Bytes written_;
    std::vector<std::int32_t> outcomes_;
};

}  // namespace loader_test
