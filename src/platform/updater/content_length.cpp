/*
 * Reads a Content-Length value as an unsigned 64-bit number, checking its characters before
 * converting them.
 */
#include "platform/updater/content_length.hpp"

#include <charconv>

namespace sorv::updater {

std::optional<std::uint64_t> announced_total_size(std::optional<std::string_view> content_length) {
  if (!content_length) return std::nullopt;
  std::string_view digits = *content_length;
  // std::from_chars accepts no plus sign, so "+512" is read as "512", and a lone "+" gives none.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace sorv::updater
