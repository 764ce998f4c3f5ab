/*
 * Turns a part's id text into numbers and short texts, and the numbers into one key for comparing
 * versions. The text is cut at each "-" and every token is stored by its first letter; a version
 * value is cut again at its dots. The pieces are views into the caller's text, so they serve only
 * during the parse.
 */
#include "devlink/loader/part_identity.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace devlink::loader {

namespace {

constexpr std::string_view kKeyword = "DravikIdStr:";
constexpr char kTokenSeparator = '-';
constexpr char kNumberSeparator = '.';
constexpr std::size_t kTextField = 7;  // characters of country and device
constexpr int kVersionNumbers = 5;

std::vector<std::string_view> Split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t cut = text.find(at);
        parts.push_back(text.substr(0, cut));
        // Without a further separator the piece is the whole rest, so even an empty text gives one
        // (empty) piece.
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

// The leading decimal digits (0 when there are none), as the suite read them.
std::uint32_t LeadingNumber(std::string_view s) {
    // Stops at the first other character: "12a" gives 12.
    std::uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

void CopyField(char* field, std::string_view value) {
    // A longer value is cut to 7 characters, which leaves the eighth byte for the zero.
    const std::size_t n = value.size() < kTextField ? value.size() : kTextField;
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

void ParseVersion(PartIdentity& out, std::string_view value) {
    const std::vector<std::string_view> numbers = Split(value, kNumberSeparator);
    // "1.0.1" sets major, minor and build and leaves fourth and fifth as they were; a sixth number
    // is ignored.
    for (int i = 0; i < kVersionNumbers && i < static_cast<int>(numbers.size()); ++i) {
        const std::uint32_t n = LeadingNumber(numbers[static_cast<std::size_t>(i)]);
        switch (i) {
            case 0: out.major = static_cast<std::uint8_t>(n); break;
            case 1: out.minor = static_cast<std::uint8_t>(n); break;
            case 2: out.build = static_cast<std::uint16_t>(n); break;
            case 3: out.fourth = static_cast<std::uint16_t>(n); break;
            default: out.fifth = static_cast<std::uint16_t>(n); break;
        }
    }
}

}  // namespace

int ParsePartIdString(PartIdentity* out, const char* text) {
    if (out == nullptr) return 0;
    std::memset(out, 0xFF, sizeof *out);
    out->country[0] = '\0';
    if (text == nullptr) return 0;
    const std::vector<std::string_view> tokens = Split(text, kTokenSeparator);
    // Goes from the last token to the first, so when a letter comes twice the earlier token is
    // stored last and its values stand.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        const std::string_view token = *it;
        if (token == kKeyword) continue;
        // An empty token fails here too, so an empty text returns 0. Tokens further right are
        // already stored by then.
        if (token.size() < 2 || token[1] != ':') return 0;
        const std::string_view value = token.substr(2);
        switch (token[0]) {
            case 'c': CopyField(out->country, value); break;
            case 'd': CopyField(out->device, value); break;
            case 'o': std::printf("WARNING: Option:%.*s was ignored\n", static_cast<int>(value.size()), value.data()); break;
            case 'v': ParseVersion(*out, value); break;
            default: break;
        }
    }
    return 1;
}

std::uint32_t VersionKey(const PartIdentity& id) {
    // 1.2.3 gives 65536 + 512 + 3 = 66051; fourth and fifth take no part.
    return static_cast<std::uint32_t>(id.major) * 65536u + static_cast<std::uint32_t>(id.minor) * 256u + id.build;
}

}  // namespace devlink::loader
