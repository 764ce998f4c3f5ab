// The loader's port on a pseudo-terminal, against the boot-loader emulator.
#include <gtest/gtest.h>

#include <filesystem>

#include "devlink/loader/com_port.h"
#include "devlink/loader/tests/recording_sink.h"
#include "testing/bootloader/boot_emulator.h"
#include "testing/pty/pty.h"

namespace {

using namespace loader_test;
using std::chrono::milliseconds;

constexpr int kPort = 7;
constexpr std::uint8_t kReply[2] = {0x4B, 0x21};

bootemu::BootScript Script() {
    bootemu::BootScript s;
    s.idByte = bootemu::kIdC166;
    s.reply[0] = kReply[0];
    s.reply[1] = kReply[1];
    return s;
}

class LoaderPort : public ::testing::Test {
protected:
    // The port number must be mapped to the emulator's terminal before Open looks it up, and the
    // sink must be in place before the first bytes arrive.
    void SetUp() override {
        map.Map(kPort, emulator.SlavePath());
        port.SetSink(&sink);
        port.SetPortLogFolder(logs.Path());
        emulator.Start();
        ASSERT_EQ(port.Open(kPort, 9600, 1), 1);
    }
    // The length is passed separately from the value, so a test can announce a wrong size.
    std::int32_t SetBaud(std::uint32_t baud, std::int32_t length = 4) { return port.OnEvent(kEventSetBaud, length, &baud); }

    testing_pty::PortMapFolder map;
    testing_pty::TempFolder logs;
    bootemu::BootLoaderEmulator emulator{Script()};
    RecordingSink sink;
    // Declared last and so destroyed first, while the sink and the emulator it works with still
    // exist.
    CKZComPort port;
};

TEST_F(LoaderPort, DeliversIdentificationBytesAndSendsTheReply) {
    // The bytes cross the pseudo-terminal in real time, hence the wait of up to 5 s instead of a
    // direct check.
    ASSERT_TRUE(emulator.WaitUntil([&] { return !sink.Received().empty(); }, milliseconds(5000)));
    EXPECT_EQ(sink.Received().front().front(), bootemu::kIdC166);
    Bytes reply{kReply[0], kReply[1]};
    EXPECT_EQ(port.OnEvent(kEventSend, 2, reply.data()), 0);
    EXPECT_TRUE(emulator.WaitUntil([&] { return emulator.Identified(); }, milliseconds(5000)));
    EXPECT_EQ(port.OnEvent(99, 0, nullptr), kFailure);
    // This port keeps no port log.
    EXPECT_FALSE(std::filesystem::exists(port.PortLogPath(kPort)));
}

TEST_F(LoaderPort, RateChangesNeedFourBytesAndTheStopLeaves9600) {
    // Both refused calls, one with a wrong length and one without a value, must leave the line at
    // 9600.
    EXPECT_EQ(SetBaud(57600, 2), kFailure);
    EXPECT_EQ(port.OnEvent(kEventSetBaud, 4, nullptr), kFailure);
    EXPECT_EQ(emulator.PcBaud(), 9600u);
    EXPECT_EQ(SetBaud(57600), 0);
    EXPECT_EQ(emulator.PcBaud(), 57600u);
    // Stopped while at 57600, so the 9600 seen next comes from the stop itself.
    port.Stop(true, false);
    EXPECT_EQ(emulator.PcBaud(), 9600u);
    Bytes byte{0};
    EXPECT_EQ(port.OnEvent(kEventSend, 1, byte.data()), kFailure);  // a stopped port takes nothing
}

// A port whose receive buffer holds what the test puts there.
class BufferedPort : public CKZComPort {
public:
    using CKZComPort::ProcessData;
    // Copies without removing, and refuses when fewer than n bytes are waiting; the bytes leave
    // the buffer in ConsumeReadBuffer.
    bool AccessReadBuffer(std::uint8_t* to, std::size_t n) override {
        if (n > buffer.size()) return false;
        std::copy_n(buffer.begin(), n, to);
        return true;
    }
    std::size_t ConsumeReadBuffer(std::size_t n) override {
        // The limit keeps the erase inside the buffer when more is consumed than it holds.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(n, buffer.size())));
        return buffer.size();
    }
    std::size_t GetReadBufferSize() override { return buffer.size(); }
    Bytes buffer;
};

TEST(LoaderPortPieces, WaitingBytesGoOutInPiecesOfAtMost4096) {
    RecordingSink sink;
    BufferedPort port;
    port.SetSink(&sink);
    for (int i = 0; i < 10000; ++i) port.buffer.push_back(static_cast<std::uint8_t>(i * 7));
    // Kept aside because ProcessData consumes the buffer. Of 10000 bytes, two full pieces leave
    // 10000 - 8192 = 1808 for the third.
    const Bytes all = port.buffer;
    port.ProcessData();
    const auto pieces = sink.Received();
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 4096u);
    EXPECT_EQ(pieces[1].size(), 4096u);
    EXPECT_EQ(pieces[2].size(), 1808u);
    Bytes joined;
    for (const auto& p : pieces) joined.insert(joined.end(), p.begin(), p.end());
    EXPECT_EQ(joined, all);
}

}  // namespace
