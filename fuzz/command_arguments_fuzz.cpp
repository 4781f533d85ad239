// Hands the router a page's call: the first line names the command, the rest
// is the arguments' JSON text as the bridge receives it. Checks that every
// handled call is answered exactly once with a value the bridge can write,
// that a bad argument ends the call with the reader's own error before the
// command runs, and that each argument reader agrees with the JSON it reads.
#include <limits>
#include <map>

#include "fuzz_check.hpp"
#include "lib/command_requests.hpp"
#include "lib/command_router.hpp"
#include "platform/argument_body.hpp"
#include "platform/command_arguments.hpp"
#include "support/fake_platform.hpp"
#include "support/recording_answer.hpp"

namespace {

using sorv::CommandCall;
using sorv::Json;
using sorv::Result;
using sorv::fuzz::require;

// The error of a command's argument reader, or none when its arguments are good.
template <class Request>
std::optional<std::string> error_of(const Result<Request>& read) {
  return read ? std::nullopt : std::optional<std::string>(read.error());
}

const std::map<std::string_view, std::optional<std::string> (*)(const CommandCall&)>& readers() {
  static const std::map<std::string_view, std::optional<std::string> (*)(const CommandCall&)> table{
      {"browser_go", [](const CommandCall& c) { return error_of(sorv::read_browser_go(c)); }},
      {"browser_show", [](const CommandCall& c) { return error_of(sorv::read_browser_show(c)); }},
      {"browser_tabs", [](const CommandCall& c) { return error_of(sorv::read_browser_tabs(c)); }},
      {"browser_bounds", [](const CommandCall& c) { return error_of(sorv::read_browser_bounds(c)); }},
      {"browser_close_tab", [](const CommandCall& c) { return error_of(sorv::read_browser_close_tab(c)); }},
      {"browser_cookies", [](const CommandCall& c) { return error_of(sorv::read_browser_cookies(c)); }},
      {"browser_forget", [](const CommandCall& c) { return error_of(sorv::read_browser_forget(c)); }},
      {"browser_snapshot", [](const CommandCall& c) { return error_of(sorv::read_browser_snapshot(c)); }},
  };
  return table;
}

constexpr std::string_view commands_without_arguments[] = {"browser_hide", "update_check", "update_state",
                                                           "update_restart"};

void require_argument_error(const CommandCall& call, std::string_view key, const std::string& error) {
  const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + call.command + "`: ";
  require(error.starts_with(prefix), "an argument error names the key and the command");
}

// Each reader against the value it reads: a value of the right type is
// taken as it is, any other is refused with the bridge's error.
void check_readers(const CommandCall& call, const std::string& key) {
  const auto found = call.arguments.find(key);
  const Json value = found == call.arguments.end() ? Json(nullptr) : *found;
  const bool absent = value.is_null();

  const auto text = sorv::text_argument(call, key);
  require(text.has_value() == value.is_string(), "a text argument is read exactly when it is a string");
  if (text) require(*text == value.get<std::string>(), "a text argument is read as it is");
  if (!text) require_argument_error(call, key, text.error());

  const auto number = sorv::number_argument(call, key);
  require(number.has_value() == value.is_number(), "a number argument is read exactly when it is a number");
  if (number) require(*number == value.get<double>(), "a number argument is read as it is");
  if (!number) require_argument_error(call, key, number.error());

  const auto whole = sorv::u32_argument(call, key);
  const bool fits = value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
  if (fits) require(whole.has_value() && *whole == value.get<std::uint64_t>(), "an integer in range is read");
  if (whole) require(value.is_number_integer() && value.get<std::int64_t>() == *whole, "only integers are read");
  if (!whole) require_argument_error(call, key, whole.error());

  const auto optional_text = sorv::optional_text_argument(call, key);
  const auto optional_whole = sorv::optional_u32_argument(call, key);
  const auto optional_flag = sorv::optional_bool_argument(call, key);
  if (absent) {
    require(optional_text && !*optional_text && optional_whole && !*optional_whole && optional_flag && !*optional_flag,
            "absent and null count as absent");
    return;
  }
  require(optional_text.has_value() == text.has_value(), "an optional text reads as the required one");
  if (optional_text) require(**optional_text == *text, "an optional text reads as the required one");
  require(optional_whole.has_value() == whole.has_value(), "an optional integer reads as the required one");
  if (optional_whole) require(**optional_whole == *whole, "an optional integer reads as the required one");
  require(optional_flag.has_value() == value.is_boolean(), "a flag is read exactly when it is a boolean");
  if (optional_flag) require(**optional_flag == value.get<bool>(), "a flag is read as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = sorv::fuzz::bytes_of(data, size);
  const auto line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  const std::string command(input.substr(0, line_end));
  // The bridge decodes the body as it does for every call, and refuses one
  // that is no JSON object before any command sees it.
  auto decoded = sorv::decode_argument_body(input.substr(line_end + 1), command);
  if (!decoded) return 0;
  Json arguments = std::move(*decoded);

  sorv::testing::FakeApp fake;
  fake.platform.add_window("main");
  auto answer = std::make_shared<sorv::testing::RecordingAnswer>();
  const CommandCall call{command, arguments, "main", fake.app, answer};

  for (const char* key : {"project", "tab", "newTab", "url", "x", "to"}) check_readers(call, key);
  for (const auto& [key, value] : arguments.items()) check_readers(call, key);

  const auto reader = readers().find(command);
  const std::optional<std::string> argument_error =
      reader == readers().end() ? std::nullopt : reader->second(call);

  const bool handled = sorv::command_router(call);
  fake.app->runtime().wait_idle();

  const bool known = reader != readers().end() || std::ranges::find(commands_without_arguments, command) !=
                                                      std::end(commands_without_arguments);
  require(handled == known, "the router takes exactly the commands it knows");
  if (!handled) {
    require(answer->answers() == 0, "a call the router did not take stays for the bridge to answer");
    return 0;
  }
  const bool restarted = fake.platform.restarts() > 0;
  require(answer->answers() == (restarted ? 0 : 1), "a handled call is answered once, unless the program restarts");
  if (argument_error) {
    require(answer->rejected() == argument_error, "a bad argument ends the call with the reader's error");
  }
  if (auto rejected = answer->rejected()) require(!rejected->empty(), "a refusal says why");
  if (auto resolved = answer->resolved()) {
    const Json written = Json::parse(sorv::json_text(*resolved), nullptr, false);
    require(!written.is_discarded(), "the answer is written as JSON the page can read");
  }
  return 0;
}
