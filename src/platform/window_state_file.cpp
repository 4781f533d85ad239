#include "platform/window_state_file.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "common/json_text.hpp"

namespace sorv {

namespace {

// The part of the window's top edge that must show on a monitor: enough to
// grab it with the mouse.
constexpr int reachable_band_height = 32;
constexpr int reachable_band_width = 64;

// The value under key as an int, when it is a JSON integer that an int holds:
// a larger one would otherwise wrap into some other position or size.
std::optional<int> int_field(const Json& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(value);
  }
  const auto value = found->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<bool> bool_field(const Json& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// None when any field is missing, ill-typed or out of range.
std::optional<SavedWindowState> state_from_json(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto x = int_field(entry, "x");
  auto y = int_field(entry, "y");
  auto width = int_field(entry, "width");
  auto height = int_field(entry, "height");
  auto maximized = bool_field(entry, "maximized");
  auto visible = bool_field(entry, "visible");
  auto decorated = bool_field(entry, "decorated");
  auto fullscreen = bool_field(entry, "fullscreen");
  if (!x || !y || !width || !height || !maximized || !visible || !decorated || !fullscreen) return std::nullopt;
  if (*width <= 0 || *height <= 0) return std::nullopt;
  return SavedWindowState{.x = *x,
                          .y = *y,
                          .width = *width,
                          .height = *height,
                          .maximized = *maximized,
                          .visible = *visible,
                          .decorated = *decorated,
                          .fullscreen = *fullscreen};
}

}  // namespace

Result<SavedWindowStates> load_window_states(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return SavedWindowStates{};
  std::stringstream text;
  text << in.rdbuf();
  Json document = Json::parse(text.str(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return failure("the window-state file is damaged");
  SavedWindowStates states;
  // One bad entry costs only its own window's place; the others are kept.
  for (const auto& [label, value] : document.items()) {
    if (auto state = state_from_json(value)) states.emplace(label, *state);
  }
  return states;
}

Status save_window_states(const std::filesystem::path& file, const SavedWindowStates& states) {
  Json document = Json::object();
  for (const auto& [label, state] : states) {
    document[label] = Json{{"x", state.x},
                           {"y", state.y},
                           {"width", state.width},
                           {"height", state.height},
                           {"maximized", state.maximized},
                           {"visible", state.visible},
                           {"decorated", state.decorated},
                           {"fullscreen", state.fullscreen}};
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return failure("cannot create " + file.parent_path().string() + ": " + error.message());
  auto temporary = file;
  temporary += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << json_text(document);
    if (!out.flush()) return failure("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, file, error);
  if (error) return failure("cannot replace " + file.string() + ": " + error.message());
  return {};
}

bool position_reachable(const SavedWindowState& state, const std::vector<ScreenArea>& monitors) {
  // In 64 bits, since a saved edge plus a saved size can pass the range of int.
  using Wide = std::int64_t;
  const Wide band_height = std::min<Wide>(reachable_band_height, state.height);
  const Wide band_width = std::min<Wide>(reachable_band_width, state.width);
  for (const auto& monitor : monitors) {
    const Wide left = std::max<Wide>(state.x, monitor.x);
    const Wide right = std::min<Wide>(Wide{state.x} + state.width, Wide{monitor.x} + monitor.width);
    const Wide top = std::max<Wide>(state.y, monitor.y);
    const Wide bottom = std::min<Wide>(Wide{state.y} + band_height, Wide{monitor.y} + monitor.height);
    if (right - left >= band_width && bottom - top >= band_height) return true;
  }
  return false;
}

}  // namespace sorv
