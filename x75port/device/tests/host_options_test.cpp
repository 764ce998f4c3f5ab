/*
 * Checks how per-port options are picked out of a command line and how the host's own command line
 * is read. ParseOptions gets a port number and a line and leaves an option empty when the line
 * holds no usable value for that port.
 */
#include "x75port/device/host_options.h"

#include <gtest/gtest.h>

namespace x75 {
namespace {

// The digit after the letter selects the port: port 1 sees only /T1 and port 2 only /b2, although
// both parse the same line.
TEST(ParseOptions, TakesOnlyThisPortsOptionsInEitherCase) {
    const char* line = "prog /b2:9600 /T1:255";
    HostOptions com1 = ParseOptions(1, line);
    EXPECT_FALSE(com1.baud);
    EXPECT_EQ(com1.traceMask, 255);
    HostOptions com2 = ParseOptions(2, line);
    EXPECT_EQ(com2.baud, 9600);
    EXPECT_FALSE(com2.traceMask);
    EXPECT_FALSE(com2.divisor);
}

TEST(ParseOptions, EdgeCases) {
    struct Case {
        const char* line;
        std::optional<std::int32_t> baud, divisor, mask;
    } cases[] = {
        {"x /B3:57600 /T3:255 /C3:2", 57600, 2, 255},
        {"x /B3:9600 /B3:57600", 57600, {}, {}},      // a later option wins
        {"/B3:9600", {}, {}, {}},                     // the first character is never an option
        {"x /X3:9600 /B4:1200", {}, {}, {}},          // other letters, other ports
        {"x /Bz:9600 /B3:abc /T3:", {}, {}, {}},      // unreadable numbers
        {"x /B 3 : 4800", 4800, {}, {}},              // blanks as scanf skips them
        {"x /t3:-1", {}, {}, -1},
    };
    for (const Case& c : cases) {
        // Each line is parsed for port 3, so /B4 in the table belongs to a different port and
        // leaves the baud rate empty.
        HostOptions o = ParseOptions(3, c.line);
        EXPECT_EQ(o.baud, c.baud) << c.line;
        EXPECT_EQ(o.divisor, c.divisor) << c.line;
        EXPECT_EQ(o.traceMask, c.mask) << c.line;
    }
}

TEST(ReadHostCommandLine, JoinsTheArgumentsWithBlanks) {
    const std::string line = ReadHostCommandLine();
    // Relies on the name of the test binary; renaming it breaks this check.
    EXPECT_NE(line.find("x75port_device_tests"), std::string::npos);
    // A zero byte between arguments would end the line early for code that reads it as a C string,
    // hiding the options behind it.
    EXPECT_EQ(line.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace x75
