/*
 * Walks the arguments once from left to right, hands each option's value to its handler and stops
 * at the first thing that ends the program. Handlers run as their option is reached, so those
 * before a bad argument have already taken effect. Every error goes through UsageError, whose
 * status Parse passes on to the caller.
 */
#include "testing/cli/command_line.h"

#include <string>

#include "lintor_version.h"

namespace testing_cli {

namespace {
constexpr std::string_view kOptionPrefix = "--";
// Nine digits reach at most 999999999, below the int limit of 2147483647, so the sum in
// ParseNumber cannot overflow. Leading zeros count as digits too.
constexpr int kMaxDigits = 9;  // keeps the value within int
}  // namespace

int UsageError(const Program& program, std::string_view error) {
    // A string_view need not end with a zero, so each one is printed with its length.
    std::fprintf(stderr, "%.*s: %.*s\n%.*s", static_cast<int>(program.name.size()), program.name.data(),
                 static_cast<int>(error.size()), error.data(), static_cast<int>(program.usage.size()),
                 program.usage.data());
    return kExitUsage;
}

// Signs and spaces are refused along with other non-digits. `out` keeps its old value unless the
// number is accepted.
bool ParseNumber(std::string_view text, int min, int max, int& out) {
    if (text.empty() || text.size() > kMaxDigits) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < min || n > max) return false;
    out = n;
    return true;
}

std::optional<int> Parse(const Program& program, const std::vector<Option>& options, int argc,
                         const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--help" || word == "-h") {
            std::fwrite(program.usage.data(), 1, program.usage.size(), stdout);
            return 0;
        }
        if (word == "--version") {
            std::printf("%.*s %s\n", static_cast<int>(program.name.size()), program.name.data(),
                        lintor_version::Text().c_str());
            return 0;
        }
        if (word.substr(0, kOptionPrefix.size()) != kOptionPrefix) {
            // Only the wording depends on this: "-x" is an unknown option, while "x" or an empty
            // word is an unexpected argument.
            const bool option = !word.empty() && word.front() == '-';
            return UsageError(program, (option ? "unknown option '" : "unexpected argument '") + std::string(word) + "'");
        }
        const std::string_view body = word.substr(kOptionPrefix.size());
        // Splits at the first '=', so a value may contain more of them. Without one, the position
        // is npos and substr takes the whole word as the name.
        const auto equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        const Option* option = nullptr;
        for (const Option& o : options) {
            if (o.name == name) option = &o;
        }
        if (option == nullptr) return UsageError(program, "unknown option '" + std::string(word) + "'");
        std::string_view value;
        if (equals != std::string_view::npos) {
            // Even "--flag=" with nothing behind it is refused for a switch.
            if (!option->takesValue) return UsageError(program, "--" + std::string(name) + " takes no value");
            value = body.substr(equals + 1);
        } else if (option->takesValue) {
            if (i + 1 >= argc) return UsageError(program, "--" + std::string(name) + " needs a value");
            // The next word is the value whatever it looks like: "--port --pacing" hands
            // "--pacing" to port's handler.
            value = argv[++i];
        }
        if (!option->take(value)) {
            return UsageError(program, "bad value '" + std::string(value) + "' for --" + std::string(name));
        }
    }
    return std::nullopt;
}

}  // namespace testing_cli
