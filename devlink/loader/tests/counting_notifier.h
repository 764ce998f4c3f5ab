#pragma once
// A notifier that counts the notices the library shows.
#include <atomic>
#include <string_view>

#include "devlink/files/notifier.h"

namespace loader_test {

class CountingNotifier : public devlink::Notifier {
public:
    void ShowMessage(std::string_view, devlink::BoxIcon) override { ++shown; }
    void Beep(std::string_view) override {}
    std::atomic<int> shown{0};
};

}  // namespace loader_test
