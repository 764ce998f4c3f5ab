// The receive path: bytes in, X.75 frames out to layer 2.
//   BM_ReceiveLoop      codec and runtime over an in-memory receive buffer;
//   BM_ReceiveOverPty   the same behind the COM I/O thread, fed through a
//                       pseudo-terminal;
//   BM_IdleOpenPort     CPU time the process uses in 10 s with a port open
//                       on a silent line.
// The target is 1000 times the byte rate of a 115200 Bd line (11 520 bytes/s),
// about 11.5 MB/s, on one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <random>
#include <thread>

#include "testing/pty/pty.h"
#include "x75port/codec/new_serial_prot.h"
#include "x75port/codec/tests/codec_fixture.h"
#include "x75port/serial/serial_thread.h"

namespace x75 {
namespace {

using codec_test::Bytes;
using codec_test::FakeDevice;
using codec_test::MemoryPort;
using codec_test::RecordingStack;
using codec_test::WireFrame;

constexpr std::size_t kReadSize = 4096;
constexpr int kPort = 11;

// A stream of I frames with information fields of 0 to 260 bytes.
Bytes FrameStream(std::size_t frames, std::size_t* count) {
    std::mt19937 random(7);
    Bytes stream;
    for (std::size_t i = 0; i < frames; ++i) {
        Bytes x75 = {0x01, static_cast<std::uint8_t>(i << 1), 0x00};
        x75.resize(x75.size() + random() % 261, static_cast<std::uint8_t>(i));
        const Bytes f = WireFrame(0x40, x75, static_cast<std::uint8_t>(i));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    *count = frames;
    return stream;
}

void BM_ReceiveLoop(benchmark::State& state) {
    std::size_t frames = 0;
    const Bytes stream = FrameStream(2000, &frames);
    FakeDevice device;
    MemoryPort port;
    RecordingStack stack;
    stack.keep = false;
    CNewSerialProt codec(kNewBuild, device, stack, port);
    codec.Register();
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
            port.Feed(stream.data() + at, std::min(kReadSize, stream.size() - at));
            codec.ProcessData();
        }
    }
    if (stack.count != frames * state.iterations()) state.SkipWithError("frames lost");
    state.SetBytesProcessed(static_cast<std::int64_t>(stream.size() * state.iterations()));
    state.counters["target_bytes_per_second"] = 11520.0 * 1000;
}
BENCHMARK(BM_ReceiveLoop);

// The codec behind the COM I/O thread.
class PortWithCodec : public CSerialThread, public CodecDevice {
public:
    PortWithCodec() : CSerialThread(kNewBuild), codec(kNewBuild, *this, stack, *this) {
        stack.keep = false;
        codec.Register();
    }
    ~PortWithCodec() override { Stop(false, true); }
    void Trace(std::uint32_t level, const char* text) override {
        if (level == 4 || level == 16 || level == 0) {
            std::lock_guard lock(m);
            problems += text;
        }
    }
    void OnReceiveTrace(std::uint8_t*, std::size_t) override {}
    void OnReceiveMeasProt(std::uint8_t*, std::size_t) override {}
    void SendLineStatus(bool, bool) override {}
    std::mutex m;
    std::string problems;
    RecordingStack stack;
    CNewSerialProt codec;

protected:
    void ProcessData() override { codec.ProcessData(); }
    void DoErrorHandling(int) override {}
};

struct PtyRig {
    PtyRig() {
        map.Map(kPort, pty.SlavePath());
        device.SetPortLogFolder(logs.Path());
        device.Open(kPort, 115200, 1);
    }
    testing_pty::PtyPair pty;
    testing_pty::PortMapFolder map;
    testing_pty::TempFolder logs;
    PortWithCodec device;
};

double CpuMs(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Real time here is mostly the kernel's pseudo-terminal. io_thread_bytes_per_cpu_second
// counts the CPU of the process less this thread's, which plays the far end:
// the COM I/O thread's reads, the codec and the runtime.
void BM_ReceiveOverPty(benchmark::State& state) {
    std::size_t frames = 0;
    const Bytes stream = FrameStream(2000, &frames);
    PtyRig rig;
    std::size_t expected = 0;
    const double cpuBefore = CpuMs() - CpuMs(RUSAGE_THREAD);
    for (auto _ : state) {
        rig.pty.Write(stream);
        expected += frames;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (rig.device.stack.count < expected) {
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError(("frames lost: " + std::to_string(rig.device.stack.count) + " of " +
                                     std::to_string(expected) + rig.device.problems.substr(0, 300)).c_str());
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const double cpuSeconds = (CpuMs() - CpuMs(RUSAGE_THREAD) - cpuBefore) / 1e3;
    const double bytes = static_cast<double>(stream.size() * state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["io_thread_bytes_per_cpu_second"] = cpuSeconds > 0 ? bytes / cpuSeconds : 0;
    state.counters["target_bytes_per_second"] = 11520.0 * 1000;
}
BENCHMARK(BM_ReceiveOverPty)->UseRealTime();

void BM_IdleOpenPort(benchmark::State& state) {
    PtyRig rig;
    for (auto _ : state) {
        const double before = CpuMs();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["cpu_ms_in_10s"] = CpuMs() - before;
    }
}
BENCHMARK(BM_IdleOpenPort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace x75

BENCHMARK_MAIN();
