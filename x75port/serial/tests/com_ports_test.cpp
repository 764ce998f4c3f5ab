/*
 * Checks how COM port numbers are probed, listed and turned into display names. The probing and
 * listing tests map a number to the slave end of a pseudo-terminal, so no real hardware takes
 * part, and a LockHolder on the same path plays another program that has the port. The naming
 * table needs no device: it passes its own port entries and puts guard bytes behind the size it
 * reports.
 */
#include "x75port/serial/com_ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "testing/pty/pty.h"

namespace x75 {
namespace {

using testing_pty::LockHolder;
using testing_pty::PortMapFolder;
using testing_pty::PtyPair;

constexpr int kUnmappedAbsentPort = 250;  // /dev/ttyS249: no machine has it

TEST(ProbeComPort, TellsOpensInUseAbsentAndBadArguments) {
    PtyPair pty;
    PortMapFolder map;
    map.Map(5, pty.SlavePath());
    char name[kProbeNameSize];

    EXPECT_EQ(ProbeComPort(5, name, sizeof name), kProbeOpens);
    EXPECT_STREQ(name, "COM5");
    {
        LockHolder other(pty.SlavePath());
        ASSERT_TRUE(other.Held());
        EXPECT_EQ(ProbeComPort(5, name, sizeof name), kProbeInUse);
    }
    EXPECT_EQ(ProbeComPort(5, name, sizeof name), kProbeOpens);  // the probe itself keeps nothing open
    EXPECT_EQ(ProbeComPort(kUnmappedAbsentPort, name, sizeof name), kProbeAbsent);
    EXPECT_STREQ(name, "COM250");

    // COM250 and its terminator fit in kProbeNameSize, so this array still has at least 6 bytes
    // while COM5 needs 5. The refusal therefore comes from the fixed minimum size, not from the
    // length of this name.
    char small[kProbeNameSize - 1];
    EXPECT_EQ(ProbeComPort(5, small, sizeof small), kProbeBadArguments);
    EXPECT_EQ(ProbeComPort(5, nullptr, 64), kProbeBadArguments);
}

TEST(EnumComPorts, ListsMappedPortsAndProbingDropsBusyOnes) {
    PtyPair free, busy;
    PortMapFolder map;
    map.Map(7, free.SlavePath());
    map.Map(8, busy.SlavePath());
    // Held to the end of the test, so both listings see COM8 busy and only the probing one leaves
    // it out.
    LockHolder other(busy.SlavePath());

    std::vector<PortInfo> all;
    EnumComPorts(all, false);
    auto find = [](const std::vector<PortInfo>& list, const char* name) {
        return std::find_if(list.begin(), list.end(), [&](const PortInfo& p) { return p.portName == name; });
    };
    ASSERT_NE(find(all, "COM7"), all.end());
    ASSERT_NE(find(all, "COM8"), all.end());
    const PortInfo& com7 = *find(all, "COM7");
    EXPECT_EQ(com7.devicePath, (map.Path() / "COM7").string());
    EXPECT_EQ(com7.friendlyName, "COM7");  // a pseudo-terminal has nothing to describe it
    EXPECT_EQ(com7.description, "COM7");
    EXPECT_EQ(com7.usb, 0);

    std::vector<PortInfo> usable;
    EnumComPorts(usable, true);
    EXPECT_NE(find(usable, "COM7"), usable.end());
    EXPECT_EQ(find(usable, "COM8"), usable.end());
}

struct DevNameCase {
    const char* label;
    int port;
    std::size_t size;
    std::vector<PortInfo> list;
    int result;
    const char* text;
};

// Port name and device path stay empty, so a table row can match only through the friendly name.
PortInfo Entry(const char* friendly, const char* description) { return {"", "", friendly, 0, description}; }

TEST(GetDevName, NamesCutsAndNeverOverruns) {
    const PortInfo com1 = Entry("Communications Port (COM1)", "Communications Port");
    // Where a description is shown, the text and its terminator take at most the size less 5. The
    // full COM1 form has 26 characters, 27 bytes with the terminator, and so needs 32. Size 16
    // leaves 11 bytes: "COM1 [", two letters, ".]" and the terminator. Size 17 leaves room for
    // three description bytes, which would split the two-byte character after "Po", so it is
    // dropped whole; size 18 has room for it.
    const std::vector<DevNameCase> cases = {
        {"full description", 1, 64, {com1}, 1, "COM1 [Communications Port]"},
        {"cut to the buffer", 1, 16, {com1}, 1, "COM1 [Co.]"},
        {"exactly the full form", 1, 32, {com1}, 1, "COM1 [Communications Port]"},
        {"one short of the full form", 1, 31, {com1}, 1, "COM1 [Communications Po.]"},
        {"no room for a cut description", 1, 13, {com1}, 1, "COM1"},
        {"no match: plain name", 2, 64, {com1}, 1, "COM2"},
        {"COM1 matches COM10 as the suite does", 1, 64, {Entry("USB Serial (COM10)", "USB Serial")}, 1,
         "COM1 [USB Serial]"},
        {"first match wins", 3, 64, {Entry("A (COM3)", "A"), Entry("B (COM3)", "B")}, 1, "COM3 [A]"},
        {"COM100 needs seven bytes", 100, 7, {}, 1, "COM100"},
        {"COM100 in six bytes is refused", 100, 6, {}, 0, ""},
        {"below the minimum", 1, 4, {}, 0, ""},
        {"multi-byte character not split", 1, 17, {Entry("x (COM1)", "Po\xC3\xA9xxxxxxxxxxxxxx")}, 1, "COM1 [Po.]"},
        {"multi-byte character kept whole", 1, 18, {Entry("x (COM1)", "Po\xC3\xA9xxxxxxxxxxxxxx")}, 1,
         "COM1 [Po\xC3\xA9.]"},
    };
    for (const DevNameCase& c : cases) {
        // Eight '#' bytes follow the size that GetDevName is told; the loop below checks them on
        // refusals too.
        std::vector<char> buffer(c.size + 8, '#');
        const int result = GetDevName(c.port, buffer.data(), c.size, c.list);
        EXPECT_EQ(result, c.result) << c.label;
        if (result == 1) {
            EXPECT_STREQ(buffer.data(), c.text) << c.label;
        }
        for (std::size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << c.label << ": overrun";
    }
}

TEST(GetDevName, OldProfileGivesThePlainName) {
    char text[64];
    EXPECT_EQ(GetDevName(3, text, sizeof text, kOldBuild), 1);
    EXPECT_STREQ(text, "COM3");
}

}  // namespace
}  // namespace x75
