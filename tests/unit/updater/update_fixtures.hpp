#pragma once
// The signed fixtures in tests/data/updates, made with the minisign tool.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_signing.hpp"

namespace sorv::updater::testing {

inline std::filesystem::path fixture_path(const std::string& name) {
  return std::filesystem::path(SORV_SOURCE_DIR) / "tests" / "data" / "updates" / name;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline std::string fixture(const std::string& name) { return read_file(fixture_path(name)); }

// As a manifest carries a signature and the updater takes its key: the
// base64 text of the file.
inline std::string fixture_base64(const std::string& name) { return base64(fixture(name)); }

inline std::string release_public_key() { return fixture_base64("release.pub"); }

}  // namespace sorv::updater::testing
