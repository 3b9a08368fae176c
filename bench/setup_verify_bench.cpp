// What checking the whole setup file adds to the start: the SHA-256 digests of the program
// part and of every payload of the built setup, read from the page cache as at a start, and
// the maker's signature over their record against the keys compiled into the setup.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "payload/payload_container.h"
#include "payload/setup_signature.h"
#include "setup/maker_keys.h"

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

// The signature alone: the trailer and the digest record read, the key list parsed (once, as
// at a start) and one Ed25519 verification.
void BM_CheckSignature(benchmark::State& state) {
    const std::string setup = TAVO_SETUP_PATH;
    for (auto _ : state) {
        const auto check = tavo::CheckSignature(setup, tavo::MakerKeys());
        if (check.verdict != tavo::SignatureVerdict::Valid)
            state.SkipWithError("the built setup's signature does not hold");
        benchmark::DoNotOptimize(check);
    }
}
BENCHMARK(BM_CheckSignature)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
