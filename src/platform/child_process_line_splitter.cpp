#include "platform/child_process_line_splitter.hpp"

namespace sorv {

std::vector<std::string> LineSplitter::push(std::string_view bytes) {
  std::vector<std::string> pieces;
  if (bytes.empty()) return pieces;
  // What was pending holds neither ending, so the search starts in the new
  // bytes: a long line arriving in small reads is scanned once, not again per read.
  const std::size_t first_new = pending_.size();
  pending_.append(bytes);

  std::size_t start = 0;
  std::size_t search_from = first_new;
  while (start < pending_.size()) {
    std::size_t end = pending_.find('\n', search_from);
    if (end == std::string::npos) end = pending_.find('\r', search_from);
    if (end == std::string::npos) break;
    pieces.emplace_back(pending_, start, end + 1 - start);
    start = end + 1;
    search_from = start;
  }
  pending_.erase(0, start);
  return pieces;
}

std::optional<std::string> LineSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string last = std::move(pending_);
  pending_.clear();
  return last;
}

}  // namespace sorv
