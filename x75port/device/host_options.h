#pragma once
// Options that the host program's command line gives the link for one port:
// "/B<port>:<baud>", "/C<port>:<divisor>", "/T<port>:<trace mask>" (letters
// in either case; a later option of the same letter wins).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace x75 {

struct HostOptions {
    std::optional<std::int32_t> baud;
    std::optional<std::int32_t> divisor;
    std::optional<std::int32_t> traceMask;
};

HostOptions ParseOptions(int port, std::string_view commandLine);

// This process's command line, arguments joined by blanks.
std::string ReadHostCommandLine();

}  // namespace x75
