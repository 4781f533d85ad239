// Plays an engine's output through the splitter into the watcher, as the
// child-process reader delivers it, then ends the engine, and checks what the
// program does with that output: the office is entered at most once and only
// at the address it stored, the failure-page tail stays valid UTF-8, and the
// failure page's script carries the tail as a string the page reads back
// unchanged, whatever bytes the engine wrote.
#include <string>

#include "common/text.hpp"
#include "fuzz_check.hpp"
#include "lib/engine_state.hpp"
#include "lib/engine_watch.hpp"
#include "lib/failure_page.hpp"
#include "platform/child_process_line_splitter.hpp"
#include "support/fake_platform.hpp"

namespace {

using sorv::Json;
using sorv::fuzz::require;

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The string literal that starts right after `before` in a script, as the
// page's script engine would read it.
std::optional<std::string> string_after(std::string_view script, std::string_view before) {
  auto at = script.find(before);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t open = at + before.size();
  if (open >= script.size() || script[open] != '"') return std::nullopt;
  std::size_t close = open + 1;
  while (close < script.size() && script[close] != '"') close += script[close] == '\\' ? 2 : 1;
  if (close >= script.size()) return std::nullopt;
  Json literal = Json::parse(script.substr(open, close + 1 - open), nullptr, false);
  if (!literal.is_string()) return std::nullopt;
  return literal.get<std::string>();
}

// One application for the whole run, as its runtime's threads are slow to
// make; what one engine leaves in it is cleared before the next. It is never
// destroyed, so that no worker outlives the objects it would use at exit.
sorv::testing::FakeApp& application() {
  static sorv::testing::FakeApp* const fake = [] {
    auto* made = new sorv::testing::FakeApp;
    made->platform.add_window("main");
    return made;
  }();
  return *fake;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = sorv::fuzz::bytes_of(data, size);
  sorv::testing::FakeApp& fake = application();
  fake.platform.clear_records();
  fake.app->state<sorv::OfficeUrl>().address->lock()->reset();
  sorv::EngineWatch watch(fake.app, std::chrono::nanoseconds(0));
  // A small piece limit, so that lines cut at the limit come up as often as whole ones.
  sorv::LineSplitter splitter(64);

  auto deliver = [&](std::string_view piece, sorv::PieceEdges edges) {
    watch.on_output(piece, edges);
    require(sorv::is_valid_utf8(watch.tail()), "the tail is valid UTF-8");
  };
  sorv::fuzz::in_reads(input, [&](std::string_view read) { splitter.push(read, deliver); });
  splitter.finish(deliver);

  const auto loads = fake.platform.loads();
  {
    auto office = fake.app->state<sorv::OfficeUrl>().address->lock();
    require(watch.started() == office->has_value(), "the office is stored exactly when it was entered");
    require(loads.size() == (watch.started() ? 1u : 0u), "window \"main\" goes to the office at most once");
    if (watch.started()) {
      require(loads[0].label == "main" && loads[0].url == (*office)->text(), "main goes to the stored office");
    }
  }
  require(fake.platform.notifications().size() <= count_of(input, sorv::notice_marker),
          "each notice line makes at most one notification");

  const std::optional<std::int32_t> exit_code =
      input.empty() ? std::nullopt : std::optional<std::int32_t>(static_cast<signed char>(input.back()));
  // The location replay that entering the office started has run out first.
  fake.app->runtime().wait_idle();
  fake.platform.clear_records();
  watch.on_terminated(exit_code);
  fake.app->runtime().wait_idle();

  const auto scripts = fake.platform.scripts();
  require(!scripts.empty() && scripts.back().label == "main", "the end shows the failure page in main");
  const auto title = string_after(scripts.back().source, "h.textContent = ");
  const auto details = string_after(scripts.back().source, "p.textContent = ");
  require(title.has_value() && details.has_value(), "the failure page's texts are well-formed string literals");
  require(*title == (watch.started() ? sorv::title_stopped : sorv::title_could_not_start), "the title fits the run");
  require(details->starts_with("The engine exited (code " + sorv::exit_code_text(exit_code) + ")."),
          "the details name the exit code");
  require(details->ends_with("\n" + std::string(watch.tail())), "the details end with the tail as the engine wrote it");
  return 0;
}
