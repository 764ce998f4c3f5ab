// CPU time of one I frame through the frame codec, layers 2 and 3 in memory,
// each way, against the time the same frame takes on a 115200 Bd line (10
// bits per byte, with the 7 bytes of serial framing around it). The counter
// line_time_over_cpu_time is how many times less CPU a frame takes than its
// line time (shown as a rate, "k/s" reading as thousands of times).
//
// Sizes are the signal's data bytes, from none to the largest a frame of the
// profile carries. Each runs with the trace off (mask 0) and with the message
// trace on (mask 8, every text taken by the device). Timers run on a manual
// clock that never moves, so no expiry interferes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "x75port/codec/new_serial_prot.h"
#include "x75port/l2/l2.h"
#include "x75port/l2/x75l2prot.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace x75;
using Bytes = std::vector<std::uint8_t>;

constexpr double kLineBaud = 115200;
constexpr double kBitsPerByte = 10;
constexpr std::uint32_t kTraceOff = 0;
constexpr std::uint32_t kTraceOn = kTraceMessages;
// The largest signal data a received I frame carries: the frame length field
// counts the X.75 frame and the serial trailer.
constexpr std::size_t kMaxReceiveData =
    kNewBuild.maxFrameLength - kFrameTrailerSize - L2_I_HEADER_SIZE - CSerLayer3::kTraceSignalHeader;
constexpr std::size_t kMaxSendData = kNewBuild.maxSendData;
constexpr std::uint8_t kBenchSignalCode = 0x60;  // an ordinary trace-kind signal

// The serial frame the tester sends around an X.75 frame.
Bytes Serial(const Bytes& frame) {
    Bytes s(frame.size() + kFrameOverhead);
    s[0] = kFrameStart;
    s[1] = kFrameX75;
    s[3] = static_cast<std::uint8_t>((frame.size() + kFrameTrailerSize) >> 8);
    s[4] = static_cast<std::uint8_t>(frame.size() + kFrameTrailerSize);
    std::copy(frame.begin(), frame.end(), s.begin() + kFrameHeaderSize);
    unsigned sum = 0;
    for (std::size_t i = 1; i < s.size() - kFrameTrailerSize; ++i) sum += s[i];
    s[s.size() - 2] = static_cast<std::uint8_t>(0u - sum);
    s[s.size() - 1] = kFrameEnd;
    return s;
}

class BenchDevice : public CX75L2Prot {
public:
    BenchDevice(platform::Clock& c, std::uint32_t traceMask) : CX75L2Prot(kNewBuild, c), traceMask_(traceMask) {
        line_.sent = &framesSent;
        line_.device = this;
        codec_.Register();
        FromLine(Serial(Bytes{1, 0x7F}));  // the tester opens the link
    }
    void FromLine(const Bytes& bytes) {
        line_.bytes = &bytes;
        line_.at = 0;
        codec_.ProcessData();
    }
    // The device's trace: a text reaches it when its level passes the mask.
    bool WantsTrace(std::uint32_t level) const override { return (level & traceMask_) == level; }
    void Trace(std::uint32_t level, const char* text) override {
        if (!WantsTrace(level)) return;
        benchmark::DoNotOptimize(text);
        ++texts;
    }
    int OnReceiveTrace(std::span<std::uint8_t> s) override {
        benchmark::DoNotOptimize(s.data());
        return 1;
    }
    std::size_t framesSent = 0;
    std::size_t texts = 0;

private:
    struct Line : ComPortAccess, CodecDevice {
        const Bytes* bytes = nullptr;
        std::size_t at = 0;
        std::size_t* sent = nullptr;
        BenchDevice* device = nullptr;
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
        void Trace(std::uint32_t level, const char* text) override { device->Trace(level, text); }
        bool WantsTrace(std::uint32_t level) const override { return device->WantsTrace(level); }
        void OnReceiveTrace(std::uint8_t*, std::size_t) override {}
        void OnReceiveMeasProt(std::uint8_t*, std::size_t) override {}
        void SendLineStatus(bool, bool) override {}
    };
    const std::uint32_t traceMask_;
    Line line_;
    CNewSerialProt codec_{kNewBuild, line_, *this, line_};
};

void SetLineCounters(benchmark::State& state, std::size_t x75Bytes) {
    const double lineSeconds = static_cast<double>(x75Bytes + kFrameOverhead) * kBitsPerByte / kLineBaud;
    state.counters["line_us_per_frame"] = lineSeconds * 1e6;
    // Shown per second by the library: the line time of a frame over its CPU time.
    state.counters["line_time_over_cpu_time"] = benchmark::Counter(lineSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void CheckTraced(benchmark::State& state, const BenchDevice& d, std::uint32_t mask) {
    if (mask != kTraceOff && d.texts == 0) state.SkipWithError("the message trace reached nobody");
}

// The tester's I frame with a trace signal, received, delivered and acknowledged.
void BM_ReceiveIFrame(benchmark::State& state) {
    platform::ManualClock clock;
    const auto mask = static_cast<std::uint32_t>(state.range(1));
    BenchDevice d(clock, mask);
    const std::size_t data = static_cast<std::size_t>(state.range(0));
    const std::size_t signal = CSerLayer3::kTraceSignalHeader + data;
    std::array<Bytes, L2_MODULUS> lines;  // made before timing: the tester's work
    Bytes frame(L2_I_HEADER_SIZE + signal, 0x5A);
    frame[0] = 1;
    frame[L2_I_HEADER_SIZE] = kBenchSignalCode;
    frame[L2_I_HEADER_SIZE + 2] = static_cast<std::uint8_t>((signal - 4) & 0xFF);
    frame[L2_I_HEADER_SIZE + 3] = static_cast<std::uint8_t>((signal - 4) >> 8);
    for (std::size_t ns = 0; ns < L2_MODULUS; ++ns) {
        frame[1] = static_cast<std::uint8_t>(ns << 1);
        frame[2] = L2_S_PF_BIT;  // P = 1: acknowledged at once
        lines[ns] = Serial(frame);
    }
    std::size_t vr = 0;
    const std::size_t before = d.framesSent;
    for (auto _ : state) {
        d.FromLine(lines[vr]);
        vr = (vr + 1) % L2_MODULUS;
    }
    if (d.framesSent - before < static_cast<std::size_t>(state.iterations())) state.SkipWithError("frames were not acknowledged");
    CheckTraced(state, d, mask);
    SetLineCounters(state, frame.size());
}

// The caller's signal sent as an I frame, then acknowledged by the tester's RR.
void BM_SendIFrame(benchmark::State& state) {
    platform::ManualClock clock;
    const auto mask = static_cast<std::uint32_t>(state.range(1));
    BenchDevice d(clock, mask);
    Bytes signal(static_cast<std::size_t>(state.range(0)), 0xA5);
    std::array<Bytes, L2_MODULUS> acks;
    for (std::size_t nr = 0; nr < L2_MODULUS; ++nr)
        acks[nr] = Serial(Bytes{3, L2_CTRL_RR, static_cast<std::uint8_t>(nr << 1)});
    std::size_t vs = 0;
    const std::size_t before = d.framesSent;
    for (auto _ : state) {
        d.SubmitSignal(kBenchSignalCode, signal);
        vs = (vs + 1) % L2_MODULUS;
        d.FromLine(acks[vs]);
    }
    if (d.framesSent - before < static_cast<std::size_t>(state.iterations())) state.SkipWithError("frames were not sent");
    CheckTraced(state, d, mask);
    SetLineCounters(state, L2_I_HEADER_SIZE + 1 + signal.size());
}

void Sizes(benchmark::internal::Benchmark* b, std::size_t largest) {
    b->ArgNames({"data", "trace"});
    for (const std::int64_t mask : {kTraceOff, kTraceOn}) {
        for (const std::int64_t n : {0, 1, 2, 4, 16, 64, 256}) b->Args({n, mask});
        b->Args({static_cast<std::int64_t>(largest), mask});
    }
}

BENCHMARK(BM_ReceiveIFrame)->Apply([](auto* b) { Sizes(b, kMaxReceiveData); });
BENCHMARK(BM_SendIFrame)->Apply([](auto* b) { Sizes(b, kMaxSendData); });

}  // namespace

BENCHMARK_MAIN();
