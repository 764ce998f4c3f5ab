#pragma once
// The one time source of the GUI programs' timers and waits. The code asks
// for the durations it means (10 s for a port open, 250 ms for a blink);
// every timer and wait turns them into real time here. Tests set a scale so
// that a wait of seconds runs in milliseconds; end-to-end runs of a whole
// program set it with the environment variable LINTOR_TIME_SCALE (0.01
// makes a 10 s wait last 100 ms).
#include <optional>
#include <string_view>

namespace lintor {

inline constexpr const char* kTimeScaleVariable = "LINTOR_TIME_SCALE";

class GuiTime {
public:
    // The factor on every duration; 1 unless a test or the environment set one.
    static double Scale();
    // A scale that is not a positive finite number is ignored.
    static void SetScale(double scale);
    // Takes the scale from LINTOR_TIME_SCALE when it holds a usable number.
    static void ScaleFromEnvironment();
    // The real milliseconds of `ms` asked-for milliseconds; a positive
    // duration never becomes 0, so a scaled timer still waits for its turn.
    static int Ms(int ms);
};

// The scale a text gives: a positive finite number, else nullopt.
std::optional<double> ParseTimeScale(std::string_view text);

}  // namespace lintor
