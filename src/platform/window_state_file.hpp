#pragma once
// The saved state of the program's windows, by label: size, position,
// maximized, visibility, decorations and full screen.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace sorv {

struct SavedWindowState {
  // Inner size and frame position of the window when it was last neither
  // maximized nor full screen, so that leaving those states restores it.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const SavedWindowState&) const = default;
};

using SavedWindowStates = std::map<std::string, SavedWindowState>;

// A missing file is no error: nothing was saved yet. A file that is no JSON
// object is; an entry with a missing, ill-typed or out-of-range field (a
// size below 1 included) is left out alone.
Result<SavedWindowStates> load_window_states(const std::filesystem::path& file);
// Written to a temporary file that then replaces the old one.
Status save_window_states(const std::filesystem::path& file, const SavedWindowStates& states);

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Whether a window placed at the saved position can still be reached: a band
// along its top edge (where its title bar is) lies on one of the monitors.
bool position_reachable(const SavedWindowState& state, const std::vector<ScreenArea>& monitors);

}  // namespace sorv
