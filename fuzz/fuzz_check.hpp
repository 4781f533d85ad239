#pragma once
// What the targets share: a failed property stops the run at once, so that
// libFuzzer keeps the input that broke it and the message says which.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace sorv::fuzz {

inline void require(bool condition, const char* property,
                    std::source_location where = std::source_location::current()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%u: property broken: %s\n", where.file_name(), static_cast<unsigned>(where.line()),
               property);
  std::abort();
}

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Cuts input into consecutive reads whose sizes follow from the first byte,
// so that one input exercises many ways a stream can arrive in pieces while
// the rest of it stays readable text.
template <class OnRead>
void in_reads(std::string_view input, OnRead on_read) {
  if (input.empty()) return;
  const unsigned pattern = static_cast<unsigned char>(input.front());
  input.remove_prefix(1);
  const std::size_t longest = 1 + pattern % 64;
  for (unsigned read = 0; !input.empty(); ++read) {
    const std::size_t size = 1 + (pattern * 31u + read * 17u) % longest;
    on_read(input.substr(0, size));
    input.remove_prefix(std::min(size, input.size()));
  }
}

}  // namespace sorv::fuzz
