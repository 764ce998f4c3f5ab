// Time the receiving thread spends in AppendRecord with the default flush
// every 25 records: median, 99th percentile and worst per record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "devlink/files/tests/trace_test_records.h"
#include "devlink/files/trace_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// range(0): data bytes per record; range(1): flush interval (25 as shipped, 0 off, for comparison).
void BM_TraceAppend(benchmark::State& state) {
    const std::size_t dataBytes = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "devlink-trace-benchmark.qdv";
    const DeviceIdValue device = MakeDeviceId(1);
    const devlink::CTraceFile::HeadData row = devlink::CTraceFile::MakeTesterHeadRow(device, 1);
    const devlink::testing::Signal signal(device, 0x60, std::vector<std::uint8_t>(dataBytes, 0x5A));

    devlink::CTraceFile trace;
    // The two -1 arguments select the defaults, so only the flush interval differs between runs.
    trace.SetParameters(-1, static_cast<int>(state.range(1)), -1);
    if (trace.Open(path.string(), {&row, 1}) != 1) {
        state.SkipWithError("cannot create the trace file");
        return;
    }
    std::vector<double> micros;
    // Room for more than the 10000 iterations set below, so the vector does not reallocate inside
    // the loop.
    micros.reserve(200000);
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(trace.AppendRecord(signal.record()));
        // The time is taken before push_back runs, which keeps the bookkeeping out of the sample.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    trace.Close();
    std::filesystem::remove(path);

    std::sort(micros.begin(), micros.end());
    // Needs sorted, non-empty samples. The rank is cut to a whole number: with 10000 samples, 0.99
    // * 9999 = 9899.01 picks index 9899.
    const auto at = [&micros](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["worst_us"] = micros.back();
    state.SetItemsProcessed(static_cast<std::int64_t>(micros.size()));
}
// Six runs, three data sizes by two intervals. With a flush every 25 records, numbers 25 to 9975
// flush, 399 of 10000 samples. That is about 4%, enough to show in the 99th percentile while the
// median stays an append without a flush.
BENCHMARK(BM_TraceAppend)
    ->ArgsProduct({{0, 64, 1024}, {devlink::CTraceFile::kDefaultFlushInterval, 0}})
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
