#pragma once
// Cuts one output stream of a child into pieces as its bytes arrive.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/child_process_events.hpp"

namespace sorv {

// Receives one piece; the bytes are valid only during the call.
using PieceHandler = std::function<void(std::string_view piece, PieceEdges edges)>;

// A piece ends after a line feed; where the bytes at hand hold no line feed,
// after a carriage return, so that progress lines redrawn with a bare carriage
// return still come through one at a time. Bytes with neither wait for more,
// up to the piece limit: a line longer than that is cut into pieces of at most
// the limit, each cut moved back to the start of a UTF-8 character, and the
// pieces around a cut say so in their edges.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t piece_limit = piece_limit_bytes) : piece_limit_(piece_limit < 4 ? 4 : piece_limit) {}

  // Takes the bytes of one read and hands the pieces they complete to
  // on_piece, in order. A piece that lies within bytes is handed over as a
  // view of them, without a copy.
  void push(std::string_view bytes, const PieceHandler& on_piece);

  // The stream has ended: what is left forms a last piece (none when nothing is left).
  void finish(const PieceHandler& on_piece);

  // The bytes of the unfinished line that wait for more.
  std::size_t pending_size() const { return pending_.size(); }

 private:
  // Hands over what is pending followed by rest as one piece.
  void hand_over(std::string_view rest, bool line_goes_on, const PieceHandler& on_piece);
  void reserve_pending(std::size_t size);

  std::size_t piece_limit_;
  // Bytes of an unfinished line, at most the limit; they never hold a line
  // feed or a carriage return.
  std::string pending_;
  // The next piece goes on with a line that was cut at the limit.
  bool continues_line_ = false;
};

}  // namespace sorv
