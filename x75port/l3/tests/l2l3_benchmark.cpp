// CPU time of one I frame through layers 2 and 3 in memory, each way, against
// the time the same frame takes on a 115200 Bd line (10 bits per byte, with
// the 7 bytes of serial framing around it). Timers run on a manual clock that
// never moves, so no expiry interferes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "x75port/l2/l2.h"
#include "x75port/l2/x75l2prot.h"

namespace {

using namespace x75;

constexpr double kLineBaud = 115200;
constexpr double kBitsPerByte = 10;
constexpr std::size_t kSerialFraming = 7;

class BenchDevice : public CX75L2Prot {
public:
    BenchDevice(platform::Clock& c) : CX75L2Prot(kNewBuild, c) {
        RegisterInstance(kSlotCodec, this, &BenchDevice::Codec, nullptr);
        Receive({1, 0x7F});  // the tester opens the link
    }
    void Receive(std::initializer_list<std::uint8_t> f) { Receive(f.begin(), f.size()); }
    void Receive(const std::uint8_t* f, std::size_t n) {
        MessageBuffer* b = GetBuffer(BufferUse::Ordinary);
        std::memcpy(b->payload, f, n);
        b->length = static_cast<std::uint16_t>(n);
        b->code = MSG_PDATA_I;
        b->msgClass = kClassCodec;
        Post(kSlotLayer2, b);
    }
    int OnReceiveTrace(std::span<std::uint8_t> s) override {
        benchmark::DoNotOptimize(s.data());
        return 1;
    }
    std::size_t framesSent = 0;

private:
    static void Codec(void* object, MessageBuffer* m, void*) {
        auto* self = static_cast<BenchDevice*>(object);
        ++self->framesSent;
        benchmark::DoNotOptimize(m->payload);
        self->FreeBuffer(m);
    }
};

void SetLineCounters(benchmark::State& state, std::size_t frameBytes) {
    const double lineSeconds = (frameBytes + kSerialFraming) * kBitsPerByte / kLineBaud;
    state.counters["line_us_per_frame"] = lineSeconds * 1e6;
    // Shown per second by the library: the line time of a frame over its CPU time.
    state.counters["line_time_over_cpu_time"] =
        benchmark::Counter(lineSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The tester's I frame with a trace signal, received, delivered and acknowledged.
void BM_ReceiveIFrame(benchmark::State& state) {
    platform::ManualClock clock;
    BenchDevice d(clock);
    const std::size_t data = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> frame(3 + 8 + data, 0x5A);
    frame[0] = 1;
    frame[3] = 0x60;
    frame[5] = static_cast<std::uint8_t>((data + 4) & 0xFF);
    frame[6] = static_cast<std::uint8_t>((data + 4) >> 8);
    std::uint8_t vr = 0;
    for (auto _ : state) {
        frame[1] = static_cast<std::uint8_t>(vr << 1);
        frame[2] = 1;  // P = 1: acknowledged at once
        d.Receive(frame.data(), frame.size());
        vr = static_cast<std::uint8_t>((vr + 1) % L2_MODULUS);
    }
    SetLineCounters(state, frame.size());
}

// The caller's signal sent as an I frame, then acknowledged by the tester's RR.
void BM_SendIFrame(benchmark::State& state) {
    platform::ManualClock clock;
    BenchDevice d(clock);
    std::vector<std::uint8_t> signal(static_cast<std::size_t>(state.range(0)), 0xA5);
    std::uint8_t vs = 0;
    for (auto _ : state) {
        d.SubmitSignal(0xFD, signal);
        vs = static_cast<std::uint8_t>((vs + 1) % L2_MODULUS);
        d.Receive({3, 0x01, static_cast<std::uint8_t>(vs << 1)});
    }
    if (d.framesSent < static_cast<std::size_t>(state.iterations())) state.SkipWithError("frames were not sent");
    SetLineCounters(state, 3 + 1 + signal.size());
}

BENCHMARK(BM_ReceiveIFrame)->Arg(16)->Arg(256)->Arg(1980);
BENCHMARK(BM_SendIFrame)->Arg(16)->Arg(256)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
