// What checking the whole setup file adds to the start: the SHA-256 digests of the program
// part and of every payload of the built setup, read from the page cache as at a start.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "payload/payload_container.h"

namespace {

void BM_CheckWholeSetupFile(benchmark::State& state) {
    const std::string setup = TAVO_SETUP_PATH;
    for (auto _ : state) {
        const auto damaged = tavo::DamagedParts(setup);
        if (!damaged.empty()) state.SkipWithError("the built setup is damaged");
        benchmark::DoNotOptimize(damaged);
    }
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(setup));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_CheckWholeSetupFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
