#pragma once
// Cuts one output stream of a child into lines as its bytes arrive.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorv {

// A piece ends after a line feed; where the bytes at hand hold no line feed,
// after a carriage return, so that progress lines redrawn with a bare carriage
// return still come through one at a time. Bytes with neither wait for more.
class LineSplitter {
 public:
  // Takes the bytes of one read and gives the pieces they complete, in order.
  std::vector<std::string> push(std::string_view bytes);

  // The stream has ended: what is left forms a last piece (none when nothing is left).
  std::optional<std::string> finish();

 private:
  // Bytes of an unfinished line; they never hold a line feed or a carriage return.
  std::string pending_;
};

}  // namespace sorv
