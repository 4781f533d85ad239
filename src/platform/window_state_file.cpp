#include "platform/window_state_file.hpp"

#include <algorithm>
#include <fstream>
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

Result<SavedWindowState> state_from_json(const Json& value) {
  if (!value.is_object()) return failure("a window's state is not an object");
  SavedWindowState state;
  auto read_int = [&](const char* key, int& out) -> bool {
    auto found = value.find(key);
    if (found == value.end() || !found->is_number_integer()) return false;
    out = found->get<int>();
    return true;
  };
  auto read_bool = [&](const char* key, bool& out) -> bool {
    auto found = value.find(key);
    if (found == value.end() || !found->is_boolean()) return false;
    out = found->get<bool>();
    return true;
  };
  if (!read_int("x", state.x) || !read_int("y", state.y) || !read_int("width", state.width) ||
      !read_int("height", state.height) || !read_bool("maximized", state.maximized) ||
      !read_bool("visible", state.visible) || !read_bool("decorated", state.decorated) ||
      !read_bool("fullscreen", state.fullscreen)) {
    return failure("a window's state lacks a field");
  }
  if (state.width <= 0 || state.height <= 0) return failure("a window's saved size is not positive");
  return state;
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
  for (const auto& [label, value] : document.items()) {
    auto state = state_from_json(value);
    if (!state) return failure(state.error());
    states.emplace(label, *state);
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
  const int band_height = std::min(reachable_band_height, state.height);
  const int band_width = std::min(reachable_band_width, state.width);
  for (const auto& monitor : monitors) {
    int left = std::max(state.x, monitor.x);
    int right = std::min(state.x + state.width, monitor.x + monitor.width);
    int top = std::max(state.y, monitor.y);
    int bottom = std::min(state.y + band_height, monitor.y + monitor.height);
    if (right - left >= band_width && bottom - top >= band_height) return true;
  }
  return false;
}

}  // namespace sorv
