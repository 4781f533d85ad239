// Pushes a stream through the child-output splitter in reads of varying
// sizes, with a small piece limit so that long lines get cut, and checks that
// no byte is lost, reordered or held back past a line feed, that a line feed
// only ever ends a piece, that no piece passes the limit, that valid text
// stays valid in every piece, and that the edges of cut lines fit together.
#include <string>

#include "common/text.hpp"
#include "fuzz_check.hpp"
#include "platform/child_process_line_splitter.hpp"

using sorv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t limit = 4 + data[0] % 61;
  const std::string_view stream = sorv::fuzz::bytes_of(data + 1, size - 1);
  sorv::LineSplitter splitter(limit);
  std::string sent;
  std::string delivered;
  bool inside_line = false;
  bool every_piece_valid = true;
  auto take = [&](std::string_view piece, sorv::PieceEdges edges) {
    require(!piece.empty(), "no piece is empty");
    require(piece.size() <= limit, "no piece passes the limit");
    const auto line_feed = piece.find('\n');
    require(line_feed == std::string_view::npos || line_feed + 1 == piece.size(), "a line feed ends its piece");
    require(!edges.line_goes_on || line_feed == std::string_view::npos, "a piece that ends its line is not cut");
    require(edges.continues_line == inside_line, "a piece continues a line exactly when the one before was cut");
    every_piece_valid = every_piece_valid && sorv::is_valid_utf8(piece);
    inside_line = edges.line_goes_on;
    delivered += piece;
  };
  sorv::fuzz::in_reads(stream, [&](std::string_view read) {
    sent.append(read);
    splitter.push(read, take);
    const auto last_line_feed = sent.rfind('\n');
    require(last_line_feed == std::string::npos || delivered.size() > last_line_feed,
            "a completed line is delivered with the read that completes it");
    require(splitter.pending_size() <= limit, "no more bytes than the limit wait for more");
  });
  splitter.finish([&](std::string_view piece, sorv::PieceEdges edges) {
    take(piece, edges);
    require(piece.find('\n') == std::string_view::npos, "what is left at the end holds no line feed");
  });
  require(!inside_line, "the last piece ends its line");
  bool finished_again = false;
  splitter.finish([&](std::string_view, sorv::PieceEdges) { finished_again = true; });
  require(!finished_again, "the end gives its last piece once");
  require(delivered == sent, "the pieces are the stream, in order");
  require(every_piece_valid || !sorv::is_valid_utf8(sent), "valid text stays valid in every piece");
  return 0;
}
