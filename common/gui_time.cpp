/*
 * Scales the durations that timers ask for by one process-wide factor, kept atomic so that threads
 * may read and set it.
 */
#include "common/gui_time.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace lintor {

namespace {
std::atomic<double> g_scale{1.0};
}

std::optional<double> ParseTimeScale(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    // The whole text must be a number: "0.01x" stops strtod early and is refused.
    if (s.empty() || end != s.c_str() + s.size()) return std::nullopt;
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

double GuiTime::Scale() { return g_scale.load(); }

void GuiTime::SetScale(double scale) {
    if (std::isfinite(scale) && scale > 0) g_scale.store(scale);
}

void GuiTime::ScaleFromEnvironment() {
    const char* text = std::getenv(kTimeScaleVariable);
    if (text == nullptr) return;
    if (auto scale = ParseTimeScale(text)) SetScale(*scale);
}

int GuiTime::Ms(int ms) {
    if (ms <= 0) return 0;
    // At scale 0.01, 250 ms gives 2.5 and rounds to 3, while 20 ms gives 0.2 and is raised to 1.
    const double real = std::round(ms * Scale());
    if (real < 1) return 1;
    if (real > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(real);
}

}  // namespace lintor
