// Arbitrary frames, expiries and caller signals into layers 2 and 3, the
// frames through the frame codec (as serial frames around them, and as raw
// bytes on the line). The input is a list of operations; after each input the engine's
// invariants are checked and every message buffer must be accounted for.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "x75port/l2/l2.h"
#include "x75port/l2/x75l2prot.h"
#include "x75port/codec/new_serial_prot.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace x75;

// The device as far as layers 2 and 3 need it: signals are copied to their
// exact size and read the way the device reads them, so an over-read shows.
class FuzzDevice : public CX75L2Prot {
public:
    FuzzDevice(const Profile& p, platform::Clock& c) : CX75L2Prot(p, c) {
        codec_.Register();
    }
    int OnReceiveTrace(std::span<std::uint8_t> s) override { return Read(s, CSerLayer3::kTraceSignalHeader); }
    int OnReceiveMeasProt(std::span<std::uint8_t> s) override { return Read(s, CSerLayer3::kMeasSignalHeader); }
    int SetBaudRate(std::uint32_t) override { return 1; }

    // A received X.75 frame; `raw` bytes go to the line as they are.
    void Frame(std::span<const std::uint8_t> frame) {
        std::vector<std::uint8_t> serial(frame.size() + 7);
        serial[0] = 0x0F;
        serial[1] = 0x40;
        serial[3] = static_cast<std::uint8_t>((frame.size() + 2) >> 8);
        serial[4] = static_cast<std::uint8_t>(frame.size() + 2);
        std::copy(frame.begin(), frame.end(), serial.begin() + 5);
        unsigned sum = 0;
        for (std::size_t i = 1; i < serial.size() - 2; ++i) sum += serial[i];
        serial[serial.size() - 2] = static_cast<std::uint8_t>(0u - sum);
        serial[serial.size() - 1] = 0x10;
        Raw(serial);
    }
    void Raw(std::span<const std::uint8_t> bytes) {
        line_.buffer.insert(line_.buffer.end(), bytes.begin(), bytes.end());
        codec_.ProcessData();
    }

private:
    struct Line : ComPortAccess, CodecDevice {
        std::vector<std::uint8_t> buffer;
        bool AccessReadBuffer(std::uint8_t* d, std::size_t n) override {
            if (buffer.size() < n) return false;
            std::memcpy(d, buffer.data(), n);
            return true;
        }
        std::size_t ConsumeReadBuffer(std::size_t n) override {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(n, buffer.size())));
            return buffer.size();
        }
        std::size_t GetReadBufferSize() override { return buffer.size(); }
        void CleanComPort(bool) override { buffer.clear(); }
        bool SetWriteBuffer(const std::uint8_t* data, std::size_t n) override {
            // Layer 2 never sends less than address and control: 2 bytes in a serial frame.
            if (n < 2 + 7) std::abort();
            std::vector<std::uint8_t> copy(data, data + n);
            return !copy.empty();
        }
        std::uint32_t CurrentBaudRate() const override { return 19200; }
        void Trace(std::uint32_t, const char*) override {}
        // Older-mode signals and the link status come from the codec itself, unchecked by layer 3.
        void OnReceiveTrace(std::uint8_t* s, std::size_t n) override {
            if (n >= CSerLayer3::kTraceSignalHeader) Read({s, n}, CSerLayer3::kTraceSignalHeader);
        }
        void OnReceiveMeasProt(std::uint8_t* s, std::size_t n) override {
            if (n >= CSerLayer3::kMeasSignalHeader) Read({s, n}, CSerLayer3::kMeasSignalHeader);
        }
        void SendLineStatus(bool, bool) override {}
    };
    Line line_;
    CNewSerialProt codec_{BuildProfile(), line_, *this, line_};

public:
    static int Read(std::span<std::uint8_t> s, std::size_t header) {
        if (s.size() < header) std::abort();  // layer 3 drops signals shorter than their header
        std::vector<std::uint8_t> copy(s.begin(), s.end());
        const std::size_t length = copy[2] | (copy[3] << 8);
        // A length field that disagrees with what arrived is corrected to what arrived.
        std::size_t data = header == CSerLayer3::kTraceSignalHeader ? length - 4 : length;
        if (copy.size() != length + 4) data = copy.size() - header;
        unsigned sum = 0;
        for (std::size_t i = 0; i < data; ++i) sum += copy[header + i];
        return sum == 0xFFFFFFFF ? 2 : 1;
    }
};

constexpr TimerKey kTimers[] = {L2_TIMER_T200, L2_TIMER_T203, L2_TIMER_POLL, L2_TIMER_ACK_DELAY, CSerLayer3::kFallbackTimer};

struct Input {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::span<const std::uint8_t> Take(std::size_t want) {
        const std::size_t k = std::min(want, n);
        std::span<const std::uint8_t> s(p, k);
        p += k;
        n -= k;
        return s;
    }
};

void Post(FuzzDevice& d, std::uint8_t slot, std::uint8_t code, std::uint8_t msgClass, std::span<const std::uint8_t> bytes = {}) {
    MessageBuffer* b = d.GetBuffer(BufferUse::Reserved);
    if (b == nullptr) return;
    const std::size_t n = std::min<std::size_t>(bytes.size(), b->capacity);
    if (n > 0) std::memcpy(b->payload, bytes.data(), n);
    b->length = static_cast<std::uint16_t>(n);
    b->code = code;
    b->msgClass = msgClass;
    d.Post(slot, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ManualClock clock;
    Input in{data, size};
    const Profile& profile = (in.Byte() & 1) ? kOldBuild : kNewBuild;
    FuzzDevice d(profile, clock);
    static const std::uint8_t kSabme[] = {1, 0x7F};
    d.Frame(kSabme);
    while (in.n > 0) {
        switch (in.Byte() % 5) {
        case 0: {  // a received frame, or with the high bit raw bytes on the line
            const std::size_t len = in.Byte() | (in.Byte() << 8);
            auto bytes = in.Take(len & 0x7FFF);
            if (len & 0x8000) {
                d.Raw(bytes);
            } else {
                d.Frame(bytes);
            }
            break;
        }
        case 1: {  // a timer fires
            const TimerKey id = kTimers[in.Byte() % std::size(kTimers)];
            const TimerKey owner = id == CSerLayer3::kFallbackTimer ? kSlotLayer3 : kSlotLayer2;
            d.KillTimer(id, owner);
            const ExpiryData e{id, owner, 0};
            std::uint8_t payload[kPayloadData + sizeof e] = {};
            std::memcpy(payload + kPayloadData, &e, sizeof e);
            Post(d, static_cast<std::uint8_t>(owner), MSG_EXPIRY, kClassTimer, payload);
            break;
        }
        case 2: {  // a caller's signal
            const std::uint8_t code = in.Byte();
            d.SubmitSignal(code, in.Take(in.Byte() * 9u));
            break;
        }
        case 3:  // the caller closes
            Post(d, kSlotLayer2, MSG_RELEAS_R, kClassLayer3);
            break;
        default: {  // a configure message with arbitrary values for the link, layer 3's own instances
            std::uint8_t cfg[L2_CFG_SIZE] = {};
            auto bytes = in.Take(L2_CFG_SIZE);
            std::copy(bytes.begin(), bytes.end(), cfg);
            cfg[L2_CFG_RESPONSE_ADDRESS] = (cfg[L2_CFG_RESPONSE_ADDRESS] & 1) ? 1 : 3;
            cfg[L2_CFG_UPPER_INSTANCE] = kSlotLayer3;
            cfg[L2_CFG_LOWER_INSTANCE] = kSlotCodec;
            Post(d, kSlotLayer2, MSG_CONFIGURE, kClassLayer3, cfg);
            break;
        }
        }
        const L2Context& l2 = d.Layer2();
        if (l2.state < L2_RELEASED || l2.state > L2_TIMER_RECOVERY) std::abort();
    }
    // Every buffer is free or in one of layer 2's queues.
    L2Context& l2 = const_cast<L2Context&>(d.Layer2());
    l2_release_queues(&l2);
    if (d.FreeBufferCount() != profile.messagePoolBuffers) std::abort();
    return 0;
}
