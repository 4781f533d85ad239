// Throughput of the engine watcher once the office is up: every piece of the
// engine's output passes through it (decoding, the notice scan, the tail), so
// a chatty engine must not cost the program a core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/engine_watch.hpp"
#include "mixed_engine_output.hpp"
#include "support/fake_platform.hpp"

namespace {

constexpr std::size_t output_size = 64u << 20;
constexpr double target_bytes_per_second = 500e6;

void engine_watch_after_office(benchmark::State& state) {
  static const std::vector<std::string> pieces = sorv::bench::mixed_engine_output(output_size);
  std::size_t bytes = 0;
  for (const auto& piece : pieces) bytes += piece.size();

  sorv::testing::FakeApp fake;
  fake.platform.add_window("main");
  sorv::EngineWatch watch(fake.app);
  watch.on_output("SORV office \xE2\x86\x92 http://127.0.0.1:45678/\n");
  if (!watch.started()) {
    state.SkipWithError("the office announcement was not taken");
    return;
  }

  for (auto _ : state) {
    for (const auto& piece : pieces) watch.on_output(piece);
    benchmark::DoNotOptimize(watch.tail().data());
    state.PauseTiming();
    fake.platform.clear_records();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["pieces"] = static_cast<double>(pieces.size());
}

BENCHMARK(engine_watch_after_office)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("target: >= %.0f MB/s on one core (%.0f MiB/s in the figures below)\n",
              target_bytes_per_second / 1e6, target_bytes_per_second / (1 << 20));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
