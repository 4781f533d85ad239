/*
 * Builds the benchmarks' engine output from a generator with a fixed seed. Each pass of the loop
 * makes one line as one piece, either a notice or random log words, until the requested size is
 * reached, so the last line may overshoot it and a request for 0 bytes gives nothing.
 */
#include "mixed_engine_output.hpp"

#include <iterator>
#include <random>

#include "lib/engine_watch.hpp"

namespace sorv::bench {

namespace {
constexpr int lines_per_notice = 200;
}  // namespace

std::vector<std::string> mixed_engine_output(std::size_t bytes) {
  static constexpr const char* words[] = {
      "request", "GET",     "/api/runs", "200",  "ms",     "worker",  "ready",  "agent",   "session", "cache",
      "hit",     "miss",    "compile",   "step", "queued", "retry",   "socket", "flushed", "index",   "build",
      "café",    "Größe",   "naïve",     "日本語", "проект", "ünïcödé", "→",      "✓",       "😀",      "Ω"};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> word_count(2, 40);
  // Indexes 0 to 19 cover the ASCII words, which must stay the first twenty of the table.
  std::uniform_int_distribution<std::size_t> ascii_word(0, 19);
  std::uniform_int_distribution<std::size_t> any_word(0, std::size(words) - 1);
  std::uniform_int_distribution<int> percent(0, 99);

  std::vector<std::string> pieces;
  std::size_t total = 0;
  for (int number = 0; total < bytes; ++number) {
    std::string line;
    if (number % lines_per_notice == lines_per_notice - 1) {
      line = std::string(notice_marker) + R"({"title":"Run finished","body":"Run )" + std::to_string(number) +
             R"( of agent build passed"})";
      if (number % (2 * lines_per_notice) == lines_per_notice - 1) {
        // The closing brace goes so that "open" lands inside the object; the added text closes
        // both.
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

}  // namespace sorv::bench
