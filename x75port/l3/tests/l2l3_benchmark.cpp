// CPU time of one I frame through the frame codec, layers 2 and 3 in memory,
// each way, against the time the same
// frame takes on a 115200 Bd line (10 bits per byte, with the 7 bytes of
// serial framing around it). Timers run on a manual clock that never moves,
// so no expiry interferes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "x75port/l2/l2.h"
#include "x75port/l2/x75l2prot.h"
#include "x75port/codec/new_serial_prot.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace x75;
using Bytes = std::vector<std::uint8_t>;

constexpr double kLineBaud = 115200;
constexpr double kBitsPerByte = 10;
constexpr std::size_t kSerialFraming = 7;

// The serial frame the tester sends around an X.75 frame.
Bytes Serial(const Bytes& frame) {
    Bytes s(frame.size() + kSerialFraming);
    s[0] = 0x0F;
    s[1] = 0x40;
    s[3] = static_cast<std::uint8_t>((frame.size() + 2) >> 8);
    s[4] = static_cast<std::uint8_t>(frame.size() + 2);
    std::copy(frame.begin(), frame.end(), s.begin() + 5);
    unsigned sum = 0;
    for (std::size_t i = 1; i < s.size() - 2; ++i) sum += s[i];
    s[s.size() - 2] = static_cast<std::uint8_t>(0u - sum);
    s[s.size() - 1] = 0x10;
    return s;
}

class BenchDevice : public CX75L2Prot {
public:
    explicit BenchDevice(platform::Clock& c) : CX75L2Prot(kNewBuild, c) {
        line_.sent = &framesSent;
        codec_.Register();
        Receive(Bytes{1, 0x7F});  // the tester opens the link
    }
    // What the line brings: a serial frame with the codec, else the X.75 frame in it.
    static Bytes OnLine(const Bytes& frame) {
        return Serial(frame);
    }
    void Receive(const Bytes& frame) { FromLine(OnLine(frame)); }
    void FromLine(const Bytes& bytes) {
        line_.bytes = &bytes;
        line_.at = 0;
        codec_.ProcessData();
    }
    int OnReceiveTrace(std::span<std::uint8_t> s) override {
        benchmark::DoNotOptimize(s.data());
        return 1;
    }
    std::size_t framesSent = 0;

private:
    struct Line : ComPortAccess, CodecDevice {
        const Bytes* bytes = nullptr;
        std::size_t at = 0;
        std::size_t* sent = nullptr;
        std::size_t Left() const { return bytes ? bytes->size() - at : 0; }
        bool AccessReadBuffer(std::uint8_t* d, std::size_t n) override {
            if (Left() < n) return false;
            std::memcpy(d, bytes->data() + at, n);
            return true;
        }
        std::size_t ConsumeReadBuffer(std::size_t n) override {
            at += std::min(n, Left());
            return Left();
        }
        std::size_t GetReadBufferSize() override { return Left(); }
        void CleanComPort(bool) override { at = bytes ? bytes->size() : 0; }
        bool SetWriteBuffer(const std::uint8_t* data, std::size_t) override {
            benchmark::DoNotOptimize(data);
            ++*sent;
            return true;
        }
        std::uint32_t CurrentBaudRate() const override { return 115200; }
        void Trace(std::uint32_t, const char*) override {}
        void OnReceiveTrace(std::uint8_t*, std::size_t) override {}
        void OnReceiveMeasProt(std::uint8_t*, std::size_t) override {}
        void SendLineStatus(bool, bool) override {}
    };
    Line line_;
    CNewSerialProt codec_{kNewBuild, line_, *this, line_};
};

void SetLineCounters(benchmark::State& state, std::size_t frameBytes) {
    const double lineSeconds = (frameBytes + kSerialFraming) * kBitsPerByte / kLineBaud;
    state.counters["line_us_per_frame"] = lineSeconds * 1e6;
    // Shown per second by the library: the line time of a frame over its CPU time.
    state.counters["line_time_over_cpu_time"] = benchmark::Counter(lineSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The tester's I frame with a trace signal, received, delivered and acknowledged.
void BM_ReceiveIFrame(benchmark::State& state) {
    platform::ManualClock clock;
    BenchDevice d(clock);
    const std::size_t data = static_cast<std::size_t>(state.range(0));
    std::array<Bytes, L2_MODULUS> lines;  // made before timing: the tester's work
    Bytes frame(3 + 8 + data, 0x5A);
    frame[0] = 1;
    frame[3] = 0x60;
    frame[5] = static_cast<std::uint8_t>((data + 4) & 0xFF);
    frame[6] = static_cast<std::uint8_t>((data + 4) >> 8);
    for (std::size_t ns = 0; ns < L2_MODULUS; ++ns) {
        frame[1] = static_cast<std::uint8_t>(ns << 1);
        frame[2] = 1;  // P = 1: acknowledged at once
        lines[ns] = BenchDevice::OnLine(frame);
    }
    std::size_t vr = 0;
    for (auto _ : state) {
        d.FromLine(lines[vr]);
        vr = (vr + 1) % L2_MODULUS;
    }
    if (d.framesSent < static_cast<std::size_t>(state.iterations())) state.SkipWithError("frames were not acknowledged");
    SetLineCounters(state, frame.size());
}

// The caller's signal sent as an I frame, then acknowledged by the tester's RR.
void BM_SendIFrame(benchmark::State& state) {
    platform::ManualClock clock;
    BenchDevice d(clock);
    Bytes signal(static_cast<std::size_t>(state.range(0)), 0xA5);
    std::array<Bytes, L2_MODULUS> acks;
    for (std::size_t nr = 0; nr < L2_MODULUS; ++nr) acks[nr] = BenchDevice::OnLine(Bytes{3, 0x01, static_cast<std::uint8_t>(nr << 1)});
    std::size_t vs = 0;
    const std::size_t before = d.framesSent;
    for (auto _ : state) {
        d.SubmitSignal(0xFD, signal);
        vs = (vs + 1) % L2_MODULUS;
        d.FromLine(acks[vs]);
    }
    if (d.framesSent - before < static_cast<std::size_t>(state.iterations())) state.SkipWithError("frames were not sent");
    SetLineCounters(state, 3 + 1 + signal.size());
}

BENCHMARK(BM_ReceiveIFrame)->Arg(16)->Arg(256)->Arg(1978);
BENCHMARK(BM_SendIFrame)->Arg(16)->Arg(256)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
