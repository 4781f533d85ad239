// Reads arbitrary bytes as the window-state file, writes what it read and
// reads that back, and asks whether each saved window can be reached on a
// few monitor layouts that include the saved rectangles themselves. Checks
// that a read file holds the numbers written in it, that saving loses
// nothing, and that reachability agrees with plain geometry.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/json_text.hpp"
#include "fuzz_check.hpp"
#include "platform/window_state_file.hpp"

namespace {

using sorv::fuzz::require;

// A folder of this run's own for the saved copy, removed when the run ends.
const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "window-state-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    std::atexit([] { std::filesystem::remove_all(scratch_folder()); });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// The input as a file without touching the disk.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("window-state", 0)) {
    require(fd_ >= 0, "a memory file can be made");
    for (std::size_t written = 0; written < bytes.size();) {
      const auto n = ::write(fd_, bytes.data() + written, bytes.size() - written);
      require(n > 0, "the memory file takes the input");
      written += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

struct Box {
  std::int64_t left, top, right, bottom;
  bool overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  bool holds(const Box& other) const {
    return left <= other.left && other.right <= right && top <= other.top && other.bottom <= bottom;
  }
};

Box box_of(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return {x, y, x + width, y + height};
}

void check_reachability(const sorv::SavedWindowStates& states) {
  std::vector<sorv::ScreenArea> monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-1280, -200, 1280, 800}};
  for (const auto& [label, state] : states) monitors.push_back({state.x, state.y, state.width, state.height});

  for (const auto& [label, state] : states) {
    const bool reachable = sorv::position_reachable(state, monitors);
    const Box window = box_of(state.x, state.y, state.width, state.height);
    // The top edge's first row: any band along the top edge holds part of it.
    const Box top_row = box_of(state.x, state.y, state.width, 1);
    bool wholly_on_one = false;
    bool touches_any = false;
    for (const auto& monitor : monitors) {
      const Box screen = box_of(monitor.x, monitor.y, monitor.width, monitor.height);
      wholly_on_one = wholly_on_one || screen.holds(window);
      touches_any = touches_any || screen.overlaps(top_row);
    }
    if (wholly_on_one) require(reachable, "a window wholly on a monitor can be reached");
    if (!touches_any) require(!reachable, "a window whose top edge is on no monitor cannot be reached");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = sorv::fuzz::bytes_of(data, size);
  const MemoryFile file(input);
  const auto states = sorv::load_window_states(file.path());
  if (!states) {
    require(!states.error().empty(), "a damaged file is reported with a reason");
    return 0;
  }

  const sorv::Json document = sorv::Json::parse(input, nullptr, false);
  for (const auto& [label, state] : *states) {
    const sorv::Json& saved = document.at(label);
    require(saved.at("x").get<std::int64_t>() == state.x && saved.at("y").get<std::int64_t>() == state.y &&
                saved.at("width").get<std::int64_t>() == state.width &&
                saved.at("height").get<std::int64_t>() == state.height,
            "a read state holds the numbers the file holds");
  }

  const auto copy = scratch_folder() / "state.json";
  require(sorv::save_window_states(copy, *states).has_value(), "what was read can be saved");
  const auto again = sorv::load_window_states(copy);
  require(again.has_value() && *again == *states, "a saved file reads back as it was saved");

  check_reachability(*states);
  return 0;
}
