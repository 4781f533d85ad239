#include "platform/child_process_line_splitter.hpp"

#include <algorithm>
#include <cstring>

namespace sorv {

namespace {

constexpr std::size_t none = std::string_view::npos;

// Finds one byte value in the bytes of a read, remembering where it found it,
// so that a read is scanned once however many pieces it holds.
class ByteSearch {
 public:
  ByteSearch(std::string_view bytes, char wanted) : bytes_(bytes), wanted_(wanted) {}

  // The first offset at or after from that holds the byte, or none.
  std::size_t next_from(std::size_t from) {
    if (!searched_ || (found_ != none && found_ < from)) {
      const void* at = std::memchr(bytes_.data() + from, wanted_, bytes_.size() - from);
      found_ = at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes_.data()) : none;
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view bytes_;
  char wanted_;
  bool searched_ = false;
  std::size_t found_ = none;
};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes a UTF-8 sequence with this lead byte claims (1 for bytes
// that lead none).
std::size_t claimed_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

void LineSplitter::hand_over(std::string_view rest, bool line_goes_on, const PieceHandler& on_piece) {
  const PieceEdges edges{continues_line_, line_goes_on};
  continues_line_ = line_goes_on;
  if (pending_.empty()) {
    on_piece(rest, edges);
    return;
  }
  reserve_pending(pending_.size() + rest.size());
  pending_.append(rest);
  on_piece(pending_, edges);
  pending_.clear();
}

void LineSplitter::push(std::string_view bytes, const PieceHandler& on_piece) {
  ByteSearch line_feeds(bytes, '\n');
  ByteSearch carriage_returns(bytes, '\r');
  std::size_t at = 0;
  while (at < bytes.size()) {
    // What was pending holds neither ending, so the piece ends at the first
    // one in the new bytes.
    std::size_t end = line_feeds.next_from(at);
    if (end == none) end = carriage_returns.next_from(at);
    const std::size_t room = piece_limit_ - pending_.size();
    if (end != none && end - at < room) {
      hand_over(bytes.substr(at, end + 1 - at), false, on_piece);
      at = end + 1;
      continue;
    }
    const std::size_t left = bytes.size() - at;
    if (left <= room) {
      reserve_pending(pending_.size() + left);
      pending_.append(bytes.substr(at));
      return;
    }

    // More than the limit before any line end, and at least one byte beyond
    // it: cut at the limit, or before a character that the limit would split.
    const std::size_t kept = pending_.size();
    auto byte_at = [&](std::size_t i) {
      return static_cast<unsigned char>(i < kept ? pending_[i] : bytes[at + i - kept]);
    };
    std::size_t cut = piece_limit_;
    if (is_continuation(byte_at(cut))) {
      for (std::size_t back = 1; back <= 3; ++back) {
        const unsigned char lead = byte_at(cut - back);
        if (is_continuation(lead)) continue;
        if (claimed_length(lead) > back) cut -= back;
        break;
      }
    }
    if (cut >= kept) {
      hand_over(bytes.substr(at, cut - kept), true, on_piece);
      at += cut - kept;
    } else {
      on_piece(std::string_view(pending_).substr(0, cut), PieceEdges{continues_line_, true});
      pending_.erase(0, cut);
      continues_line_ = true;
    }
  }
}

void LineSplitter::finish(const PieceHandler& on_piece) {
  if (!pending_.empty()) hand_over({}, false, on_piece);
  continues_line_ = false;
}

void LineSplitter::reserve_pending(std::size_t size) {
  // Grown by doubling as usual, but never past the limit: a pending line is
  // never longer.
  if (size > pending_.capacity()) pending_.reserve(std::min(piece_limit_, std::max(2 * pending_.capacity(), size)));
}

}  // namespace sorv
