#pragma once
// The fake device link as Lintor's tests drive it: its script exports, a
// sink that collects posts, and records built from a few fields.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "testing/fake_devlink/fake_devlink.h"

namespace lintor::testing {

// The fake's script exports, from the same library the binding loads.
class FakeControl {
public:
    explicit FakeControl(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        reset = reinterpret_cast<FakeDevlink_ResetFn>(::dlsym(handle_, "FakeDevlink_Reset"));
        post = reinterpret_cast<FakeDevlink_PostFn>(::dlsym(handle_, "FakeDevlink_Post"));
        calls = reinterpret_cast<FakeDevlink_CallsFn>(::dlsym(handle_, "FakeDevlink_Calls"));
        answer = reinterpret_cast<FakeDevlink_AnswerFn>(::dlsym(handle_, "FakeDevlink_Answer"));
        reset();
    }
    ~FakeControl() {
        reset();
        ::dlclose(handle_);
    }
    std::string Calls() {
        char buf[1024];
        calls(buf, sizeof buf);
        return buf;
    }
    void* handle_;
    FakeDevlink_ResetFn reset;
    FakeDevlink_PostFn post;
    FakeDevlink_CallsFn calls;
    FakeDevlink_AnswerFn answer;
};

// Collects what the library posts.
struct Posts {
    static void Post(void* context, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
        auto* self = static_cast<Posts*>(context);
        std::lock_guard lock(self->mutex);
        self->seen.emplace_back(message, lParam);
    }
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::intptr_t>> seen;
    MessageSink sink{this, &Posts::Post};
};

inline ResultRecord Record(std::int32_t pass, std::int32_t code, std::vector<std::string> texts, std::string path = "") {
    ResultRecord r{};
    r.PassA = pass;
    r.ErrorCodeA = code;
    r.ErrorCodeD = -7;
    for (std::size_t i = 0; i < texts.size(); ++i)
        std::memcpy(r.Strings[i], texts[i].data(), std::min<std::size_t>(texts[i].size(), RESULT_TEXT_SIZE));
    std::memcpy(r.StringPath, path.data(), std::min<std::size_t>(path.size(), RESULT_PATH_SIZE));
    return r;
}

}  // namespace lintor::testing
