#pragma once
// Semantic versions (SemVer 2.0.0): the package version of the program and the
// versions that the update server announces and signs.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace sorv {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers after "-", in order
  std::vector<std::string> build;        // identifiers after "+", in order

  // The version as it is written: "major.minor.patch[-pre][+build]".
  std::string text() const;

  // Equal only when every part, build metadata included, is the same.
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
  // Precedence, with build metadata as the last tie-break, so that two
  // versions are equivalent exactly when they are equal.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
};

// Parses the text exactly as SemVer 2.0.0 writes a version: no surrounding
// space and no leading "v" (a caller that accepts those strips them first).
Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace sorv
