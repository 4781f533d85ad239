// Pushes a stream through the child-output splitter in reads of varying
// sizes and checks that no byte is lost, reordered or held back past a line
// feed, and that a line feed only ever ends a piece.
#include <string>

#include "fuzz_check.hpp"
#include "platform/child_process_line_splitter.hpp"

using sorv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sorv::LineSplitter splitter;
  std::string sent;
  std::string delivered;
  auto take = [&](const std::string& piece) {
    require(!piece.empty(), "no piece is empty");
    const auto line_feed = piece.find('\n');
    require(line_feed == std::string::npos || line_feed + 1 == piece.size(), "a line feed ends its piece");
    delivered += piece;
  };
  sorv::fuzz::in_reads(sorv::fuzz::bytes_of(data, size), [&](std::string_view read) {
    sent.append(read);
    for (const auto& piece : splitter.push(read)) take(piece);
    const auto last_line_feed = sent.rfind('\n');
    require(last_line_feed == std::string::npos || delivered.size() > last_line_feed,
            "a completed line is delivered with the read that completes it");
  });
  if (auto last = splitter.finish()) {
    take(*last);
    require(last->find('\n') == std::string::npos, "what is left at the end holds no line feed");
  }
  require(!splitter.finish().has_value(), "the end gives its last piece once");
  require(delivered == sent, "the pieces are the stream, in order");
  return 0;
}
