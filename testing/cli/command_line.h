#pragma once
// The command line of the emulator programs: "--name value" or
// "--name=value" options and "--flag" switches, with --help and --version.
// An unknown option, a missing or bad value, or an argument that is no
// option prints the usage on stderr and ends the program with kExitUsage.
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace testing_cli {

inline constexpr int kExitUsage = 2;

struct Option {
    std::string_view name;  // without the leading "--"
    bool takesValue;
    // Takes the value (empty for a switch); false when the value is bad.
    std::function<bool(std::string_view value)> take;
};

struct Program {
    std::string_view name;
    std::string_view usage;  // the whole usage text, ending with a line feed
};

// Parses argv[1..]; returns the status to end the program with when it must
// end now (--help, --version, a usage error), nothing when it runs.
std::optional<int> Parse(const Program& program, const std::vector<Option>& options, int argc,
                         const char* const* argv);

// Prints "<program>: <error>" and the usage on stderr; returns kExitUsage.
int UsageError(const Program& program, std::string_view error);

// A decimal number from `min` to `max`, digits only.
bool ParseNumber(std::string_view text, int min, int max, int& out);

}  // namespace testing_cli
