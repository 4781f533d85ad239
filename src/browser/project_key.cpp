/*
 * Hashes a project's text into a fixed-width key and builds tab labels from it, with one shared
 * prefix that also recognises them.
 */
#include "browser/project_key.hpp"

namespace sorv {

namespace {
constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnv_prime = 0x100000001b3ULL;
constexpr std::string_view tab_label_prefix = "pv-";
}  // namespace

std::string project_key(std::string_view project) {
  std::uint64_t hash = fnv_offset_basis;
  for (char c : project) {
    // The cast keeps a negative char from sign-extending into the upper hash bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= fnv_prime;
  }
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string key(16, '0');
  // Filled from the right, lowest four bits first, so leading zeros stay.
  for (int i = 15; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = digits[hash & 0xf];
    hash >>= 4;
  }
  return key;
}

std::string tab_label(std::string_view key, std::uint32_t tab) {
  std::string label(tab_label_prefix);
  label += key;
  label += '-';
  label += std::to_string(tab);
  return label;
}

bool is_tab_label(std::string_view label) { return label.starts_with(tab_label_prefix); }

}  // namespace sorv
