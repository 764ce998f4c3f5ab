// The codec behind the COM I/O thread, against a far end on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testing/pty/pty.h"
#include "x75port/codec/new_serial_prot.h"
#include "x75port/codec/tests/codec_fixture.h"
#include "x75port/serial/serial_thread.h"

namespace x75 {
namespace {

using namespace std::chrono_literals;
using codec_test::Bytes;
using codec_test::RecordingStack;
using codec_test::WireFrame;

constexpr int kPort = 9;

// The COM port, the runtime and the codec joined as the device joins them.
class PortWithCodec : public CSerialThread, public CodecDevice {
public:
    // This object is the codec's device and its port at once. `stack` is declared before `codec`,
    // so the runtime exists when the codec takes its reference and is destroyed after it.
    PortWithCodec() : CSerialThread(kNewBuild), codec(kNewBuild, *this, stack, *this) { codec.Register(); }
    // The I/O thread calls ProcessData, which uses `codec` and `stack`. It has to be stopped here,
    // before those members are destroyed; the base class destructor would run too late.
    ~PortWithCodec() override { Stop(false, true); }

    void Trace(std::uint32_t, const char*) override {}
    void OnReceiveTrace(std::uint8_t*, std::size_t) override {}
    void OnReceiveMeasProt(std::uint8_t*, std::size_t) override {}
    void SendLineStatus(bool, bool) override {}

    void Send(const Bytes& x75Frame) {
        MessageBuffer* m = stack.GetBuffer();
        ASSERT_NE(m, nullptr);
        m->code = MSG_PDATA_R;
        m->msgClass = kClassLayer2;
        m->length = static_cast<std::uint16_t>(x75Frame.size());
        std::copy(x75Frame.begin(), x75Frame.end(), m->payload);
        // From here the message belongs to the runtime and must not be touched or freed by the
        // caller.
        stack.Post(kSlotCodec, m);
    }

    std::vector<Bytes> WaitForFrames(std::size_t n) {
        // Waits at most 400 times 5 ms, about 2 s. On a timeout it returns what has arrived, so
        // the caller's comparison shows which frames are absent.
        for (int i = 0; i < 400 && stack.Frames().size() < n; ++i) std::this_thread::sleep_for(5ms);
        return stack.Frames();
    }

    RecordingStack stack;
    CNewSerialProt codec;

protected:
    void ProcessData() override { codec.ProcessData(); }
    void DoErrorHandling(int) override {}
};

TEST(CodecOnAPseudoTerminal, FramesArriveAndLeaveByteForByte) {
    testing_pty::PtyPair pty;
    testing_pty::PortMapFolder map;
    testing_pty::TempFolder logs;
    map.Map(kPort, pty.SlavePath());
    // Declared after the terminal, the map and the log folder, so it is destroyed first and the
    // port closes while they still exist.
    PortWithCodec device;
    device.SetPortLogFolder(logs.Path());
    ASSERT_EQ(device.Open(kPort, 19200, 1), 1);

    // From the tester: noise, three frames in one write, then one frame in pieces.
    std::vector<Bytes> sent;
    // Neither noise byte is the start byte 0x0F, so the header scan drops them one at a time and
    // traces no error.
    Bytes burst = {0x55, 0xAA};
    for (std::uint8_t i = 0; i < 3; ++i) {
        sent.push_back({0x01, static_cast<std::uint8_t>(i * 2), 0x00, 0x51, i});
        const Bytes f = WireFrame(0x40, sent.back(), i);
        burst.insert(burst.end(), f.begin(), f.end());
    }
    pty.Write(burst);
    sent.push_back(Bytes(300, 0x42));
    const Bytes large = WireFrame(0x40, sent.back(), 3);
    // Seven bytes are the whole header and two bytes of payload. The receiver already knows L =
    // 302 (0x01 0x2E) and has to keep waiting for the body across the pause.
    pty.Write(Bytes(large.begin(), large.begin() + 7));
    std::this_thread::sleep_for(20ms);
    pty.Write(Bytes(large.begin() + 7, large.end()));
    EXPECT_EQ(device.WaitForFrames(sent.size()), sent);

    // To the tester.
    device.Send({0x03, 0x73});  // UA
    device.Send({0x01, 0x00, 0x00, 0x02, 0xFD, 0x00});
    // Written out instead of built with WireFrame, so counter and checksum are held against fixed
    // numbers. The bytes from the type on add up to 0xBA, and 0x100 - 0xBA = 0x46; in the second
    // frame, with counter 1, they add up to 0x149, which gives 0xB7.
    Bytes expected = {0x0F, 0x40, 0x00, 0x00, 0x04, 0x03, 0x73, 0x46, 0x10};
    const Bytes second = {0x0F, 0x40, 0x01, 0x00, 0x08, 0x01, 0x00, 0x00, 0x02, 0xFD, 0x00, 0xB7, 0x10};
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(pty.Read(expected.size(), 2000), expected);

    // The line is silent now, so this measures how soon a waiting I/O thread notices the stop. The
    // destructor calls Stop once more afterwards.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.Stop(true, false), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
}

}  // namespace
}  // namespace x75
