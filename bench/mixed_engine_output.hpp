#pragma once
// Engine output of the mix both output benchmarks read, one line a piece.
#include <cstddef>
#include <string>
#include <vector>

namespace sorv::bench {

// About `bytes` of engine output (whole lines, at least `bytes`): mostly
// ASCII log lines of about 20 to 500 bytes (147 on average), about one in
// ten with non-ASCII UTF-8, CR LF endings on about 15 %, and a `SORV notify →`
// line every 200 lines, half of them naming an open target, as a finished run
// does. The same every time.
std::vector<std::string> mixed_engine_output(std::size_t bytes);

}  // namespace sorv::bench
