// Writes the benchmarks' mixed engine output to a file, for the flood
// benchmark to pour into the real program: `mixed_engine_output_file PATH MIB`.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "mixed_engine_output.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <file> <mebibytes>\n", argv[0]);
    return 2;
  }
  const long mebibytes = std::strtol(argv[2], nullptr, 10);
  if (mebibytes <= 0) {
    std::fprintf(stderr, "%s: the size must be a positive number of mebibytes\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  for (const auto& line : sorv::bench::mixed_engine_output(static_cast<std::size_t>(mebibytes) << 20)) out << line;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
