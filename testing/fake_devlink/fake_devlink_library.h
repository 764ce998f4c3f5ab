#pragma once
// The fake device link as a test holds it: loaded by path (the same file
// the program under test binds, so both share one fake), its script exports
// bound, reset when taken and when let go.
#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "testing/fake_devlink/fake_devlink.h"

namespace testing_fake_devlink {

class FakeDevlinkLibrary {
public:
    explicit FakeDevlinkLibrary(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + path);
        reset_ = Bind<FakeDevlink_ResetFn>("FakeDevlink_Reset");
        answer_ = Bind<FakeDevlink_AnswerFn>("FakeDevlink_Answer");
        post_ = Bind<FakeDevlink_PostFn>("FakeDevlink_Post");
        calls_ = Bind<FakeDevlink_CallsFn>("FakeDevlink_Calls");
        reset_();
    }
    ~FakeDevlinkLibrary() {
        reset_();
        ::dlclose(handle_);
    }
    FakeDevlinkLibrary(const FakeDevlinkLibrary&) = delete;
    FakeDevlinkLibrary& operator=(const FakeDevlinkLibrary&) = delete;

    // Forgets the script and the calls; no post is pending afterwards.
    void Reset() { reset_(); }
    void Answer(int32_t onRequest, int32_t postJob, int32_t delayMs, const ResultRecord* record = nullptr) {
        answer_(onRequest, postJob, delayMs, record);
    }
    void Post(int32_t job, const ResultRecord* record = nullptr) { post_(job, record); }
    // The requests made so far, "name(args);..." in order.
    std::string Calls() {
        std::string text(kCallsLimit, '\0');
        const auto total = static_cast<std::size_t>(calls_(text.data(), static_cast<int32_t>(text.size())));
        text.resize(std::min(total, kCallsLimit - 1));  // the fake cuts what does not fit
        return text;
    }

private:
    static constexpr std::size_t kCallsLimit = 16384;
    template <class Fn>
    Fn Bind(const char* name) {
        void* fn = ::dlsym(handle_, name);
        if (fn == nullptr) throw std::runtime_error(std::string("the fake has no ") + name);
        return reinterpret_cast<Fn>(fn);
    }

    void* handle_;
    FakeDevlink_ResetFn reset_ = nullptr;
    FakeDevlink_AnswerFn answer_ = nullptr;
    FakeDevlink_PostFn post_ = nullptr;
    FakeDevlink_CallsFn calls_ = nullptr;
};

}  // namespace testing_fake_devlink
