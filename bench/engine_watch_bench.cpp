// Throughput of the engine watcher once the office is up: every piece of the
// engine's output passes through it (decoding, the notice scan, the tail), so
// a chatty engine must not cost the program a core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lib/engine_watch.hpp"
#include "support/fake_platform.hpp"

namespace {

constexpr std::size_t output_size = 64u << 20;
constexpr int lines_per_notice = 200;
constexpr double target_bytes_per_second = 500e6;

// Engine output as the child-process service hands it over: one line per
// piece. Mostly ASCII log lines of varied length, some non-ASCII text, CR LF
// endings on some lines, and a notice line every lines_per_notice lines (half
// of them naming an open target, as a finished run does).
std::vector<std::string> mixed_output() {
  static constexpr const char* words[] = {
      "request", "GET",     "/api/runs", "200",  "ms",     "worker",  "ready",  "agent",   "session", "cache",
      "hit",     "miss",    "compile",   "step", "queued", "retry",   "socket", "flushed", "index",   "build",
      "café",    "Größe",   "naïve",     "日本語", "проект", "ünïcödé", "→",      "✓",       "😀",      "Ω"};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> word_count(2, 40);
  std::uniform_int_distribution<std::size_t> ascii_word(0, 19);
  std::uniform_int_distribution<std::size_t> any_word(0, std::size(words) - 1);
  std::uniform_int_distribution<int> percent(0, 99);

  std::vector<std::string> pieces;
  std::size_t total = 0;
  for (int number = 0; total < output_size; ++number) {
    std::string line;
    if (number % lines_per_notice == lines_per_notice - 1) {
      line = std::string(sorv::notice_marker) + R"({"title":"Run finished","body":"Run )" + std::to_string(number) +
             R"( of agent build passed"})";
      if (number % (2 * lines_per_notice) == lines_per_notice - 1) {
        line.pop_back();
        line += R"(,"open":{"root":"/home/user/projects/demo","agent":"build"}})";
      }
    } else {
      line = "[engine] " + std::to_string(number);
      const bool non_ascii = percent(random) < 10;
      for (int i = word_count(random); i > 0; --i) {
        line += ' ';
        line += words[non_ascii ? any_word(random) : ascii_word(random)];
      }
    }
    line += percent(random) < 15 ? "\r\n" : "\n";
    total += line.size();
    pieces.push_back(std::move(line));
  }
  return pieces;
}

void engine_watch_after_office(benchmark::State& state) {
  static const std::vector<std::string> pieces = mixed_output();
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
