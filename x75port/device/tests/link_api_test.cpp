// The link API on pseudo-terminals, without a tester behind them: what the
// exports do before a link comes up.
#include "x75port/device/link_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "recording_callbacks.h"
#include "testing/pty/pty.h"

namespace x75 {
namespace {

using testing::RecordingCallbacks;
using testing_pty::LockHolder;
using testing_pty::PortMapFolder;
using testing_pty::PtyPair;
using testing_pty::TempFolder;

// Port logs go to a scratch folder instead of the user's.
class LinkApiTest : public ::testing::Test {
protected:
    // Runs before the test body, so the variable is set before a LinkApi exists. The last
    // argument, 1, overwrites a value that is already there.
    void SetUp() override { setenv("XDG_STATE_HOME", state.Path().c_str(), 1); }
    // The folder and the port map are fixture members, so they outlive the LinkApi objects that
    // test bodies create as locals.
    TempFolder state;
    PortMapFolder map;
};

// Checks the fixed bytes of the first n entries and returns their port numbers from byte 1. The
// entry size is a parameter because the two builds space entries differently: at 4 bytes each,
// entry 2 starts at offset 8.
std::vector<std::uint8_t> Ports(const std::vector<std::uint8_t>& buffer, std::uint32_t n, std::size_t recordSize) {
    std::vector<std::uint8_t> ports;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = &buffer[i * recordSize];
        EXPECT_EQ(e[0], X75_DEVICE_CLASS);
        EXPECT_EQ(e[2], 0);
        EXPECT_EQ(e[3], 1);
        ports.push_back(e[1]);
    }
    return ports;
}

bool Contains(const std::vector<std::uint8_t>& v, std::uint8_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Port 5 is mapped just like port 2 and differs only in the lock held on it. Without the check
// that the lock is really held, its absence from the list would prove nothing.
TEST_F(LinkApiTest, GetDevicesListsUsablePortsAndSkipsOnesInUse) {
    PtyPair free, held;
    map.Map(2, free.SlavePath());
    map.Map(5, held.SlavePath());
    LockHolder other(held.SlavePath());
    ASSERT_TRUE(other.Held());

    LinkApi api(kNewBuild);
    std::vector<std::uint8_t> buffer(32 * sizeof(DeviceRecord), 0xAA);
    EXPECT_EQ(api.GetDevices(buffer.data(), 0), 0u);
    EXPECT_EQ(buffer[0], 0xAA) << "count 0 writes nothing";
    const std::uint32_t n = api.GetDevices(buffer.data(), 32);
    const auto ports = Ports(buffer, n, sizeof(DeviceRecord));
    EXPECT_TRUE(Contains(ports, 2));
    EXPECT_FALSE(Contains(ports, 5));
    EXPECT_EQ(buffer[4], 0xAA) << "bytes 4 to 11 of an entry stay as they were";

    LinkApi old(kOldBuild);
    std::vector<std::uint8_t> packed(32 * 4, 0);
    // The old build writes packed 4-byte entries, so its buffer is sized and walked with 4 instead
    // of sizeof(DeviceRecord).
    const auto oldPorts = Ports(packed, old.GetDevices(packed.data(), 32), 4);
    EXPECT_TRUE(Contains(oldPorts, 2));
}

TEST_F(LinkApiTest, NameOfClassAndVersion) {
    char text[17];
    // The name has 16 characters and needs a 17th byte for its terminating zero, so a size of 16
    // is refused rather than cut short.
    EXPECT_EQ(LinkApi::GetNameOfClass(text, 16), 0);
    ASSERT_EQ(LinkApi::GetNameOfClass(text, 17), 1);
    EXPECT_STREQ(text, "Serial Interface");
    EXPECT_EQ(LinkApi(kNewBuild).Version(), 0x00020027u);
    EXPECT_EQ(LinkApi(kOldBuild).Version(), 0x0002000Bu);
}

TEST_F(LinkApiTest, CreateReportsTheLinkStatusAndCloseReturnsThePortTo9600) {
    PtyPair line;
    map.Map(2, line.SlavePath());
    LinkApi api(kNewBuild);
    RecordingCallbacks first, second;
    const DeviceIdValue id = MakeDeviceId(2);
    // The user value is the recorder's address, which its callbacks cast back; the recorder must
    // stay in place while the device exists.
    ASSERT_EQ(api.CreateDevice(id, reinterpret_cast<std::uintptr_t>(&first), first.For(id).trace,
                               first.For(id).measurement),
              2);
    ASSERT_TRUE(first.WaitFor(1));
    auto got = first.Take();
    ASSERT_EQ(got[0].header.code, PC_LINK_STATUS_I);
    // The last four bytes are the rate, low byte first: 0x4B00 = 19200. Byte 5 is the status, here
    // 2.
    EXPECT_EQ(got[0].data, (std::vector<std::uint8_t>{0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 0x00, 0x4B, 0, 0}))
        << "frames may flow, layer 3 not connected, 19200 Bd";
    EXPECT_EQ(line.SlaveBaud(), 19200u);

    // Returns 2 just like the first create, so the result does not tell a new device from an
    // existing one.
    EXPECT_EQ(api.CreateDevice(id, reinterpret_cast<std::uintptr_t>(&second), second.For(id).trace, nullptr), 2)
        << "a second create keeps the device and its first callbacks";
    // Leads to two records in this order: the text, then a link status that is sent although no
    // link event happened.
    EXPECT_EQ(api.EnableTracing(id, 1), 1);
    ASSERT_TRUE(first.WaitFor(2));
    got = first.Take();
    EXPECT_EQ(got[0].Text(), "COM 2 is Enabled\n");
    EXPECT_EQ(got[1].data[5], 3) << "forced status 3";
    EXPECT_TRUE(second.Take().empty());

    SignalRecord r{id, 0xFFFFFFFF, {0xFFFFFFFF, 0xFFFFFFFF}, 0x42, 0, 0};
    EXPECT_EQ(api.SndSignal(&r), 0) << "no link yet";
    std::vector<std::uint8_t> buffer(2069);
    EXPECT_EQ(api.GetSavedSignal(id, PC_DEVICE_INFO_I, buffer.data(), 2069), 0);

    EXPECT_EQ(api.CloseDevice(id), 1);
    // The rate is checked right after CloseDevice returns, so the port must be reset before the
    // call ends, not later on another thread.
    EXPECT_EQ(line.SlaveBaud(), 9600u);
    EXPECT_EQ(api.CloseDevice(id), 0) << "no device any more";
    EXPECT_EQ(api.EnableTracing(id, 1), 0);
    EXPECT_EQ(api.CloseDevice(X75_ALL_DEVICES), 1) << "all devices, also when there are none";
    // Null callbacks are accepted, and the lock on the port must have been given up by the earlier
    // close for this to succeed.
    EXPECT_EQ(api.CreateDevice(id, 0, nullptr, nullptr), 2) << "a port can be opened again";
    EXPECT_EQ(api.CloseDevice(X75_ALL_DEVICES), 1);
    EXPECT_EQ(api.CloseDevice(id), 0);
}

TEST_F(LinkApiTest, PortsThatCannotBeUsedAreRefused) {
    PtyPair line;
    map.Map(2, line.SlavePath());
    // Taken before any create, so the port is busy from the device's first attempt.
    LockHolder other(line.SlavePath());
    LinkApi api(kNewBuild);
    EXPECT_EQ(api.CreateDevice(MakeDeviceId(2), 0, nullptr, nullptr), 0) << "in use by another program";
    // Closing returns 0 only when the slot holds no device, which shows that a failed create
    // leaves nothing behind.
    EXPECT_EQ(api.CloseDevice(MakeDeviceId(2)), 0) << "the slot stayed empty";
    EXPECT_EQ(api.CreateDevice(MakeDeviceId(0), 0, nullptr, nullptr), 0);
    EXPECT_EQ(api.SndSignal(nullptr), 0);

    LinkApi old(kOldBuild);
    char name[16];
    EXPECT_EQ(old.GetDevName(MakeDeviceId(70), name, sizeof name), 0) << "the old build has 64 ports";
    EXPECT_EQ(old.CreateDevice(MakeDeviceId(70), 0, nullptr, nullptr), 0);
    ASSERT_EQ(old.GetDevName(MakeDeviceId(3), name, sizeof name), 1);
    // The device name has no blank, unlike the trace texts, which write "COM 2".
    EXPECT_STREQ(name, "COM3");
}

}  // namespace
}  // namespace x75
