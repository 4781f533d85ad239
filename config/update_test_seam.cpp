/*
 * Builds the set of overrides that a test build takes from its environment variables and gives
 * every caller a reference to the same object. With SORV_UPDATE_TEST_SEAM off, the environment is
 * not read and the object stays empty. Text values are taken unchanged, while numbers are checked
 * before they become durations.
 */
#include "config/update_test_seam.hpp"

#if SORV_UPDATE_TEST_SEAM
#include <charconv>
#include <cstdlib>
#include <string>

#include "common/fatal.hpp"
#endif

namespace sorv {

#if SORV_UPDATE_TEST_SEAM
namespace {

std::optional<std::string> text_of(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty gives an empty string, not none, so it still counts as an
  // override.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// libcurl reads a bound of 0 as none at all, so the bounds start at 1.
std::optional<long long> count_of(const char* name, long long least) {
  auto text = text_of(name);
  if (!text) return std::nullopt;
  long long count = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
  // Trailing characters show as a stop before the end: "5s" stops after the 5 and is refused.
  // Empty text, a leading space or an overflow sets the error instead.
  if (error != std::errc() || end != text->data() + text->size() || count < least) {
    fatal(std::string(name) + " must be a whole number of at least " + std::to_string(least) + ", not \"" + *text +
          "\"");
  }
  return count;
}

UpdateTestSeam seam_from_environment() {
  UpdateTestSeam seam;
  seam.endpoint = text_of("SORV_TEST_UPDATE_ENDPOINT");
  seam.public_key = text_of("SORV_TEST_UPDATE_PUBLIC_KEY");
  if (auto file = text_of("SORV_TEST_UPDATE_AUTHORITIES")) seam.trusted_authorities = *file;
  if (auto ms = count_of("SORV_TEST_UPDATE_FIRST_WAIT_MS", 0)) seam.first_wait = std::chrono::milliseconds(*ms);
  if (auto s = count_of("SORV_TEST_UPDATE_CONNECT_SECONDS", 1)) seam.connect_bound = std::chrono::seconds(*s);
  if (auto s = count_of("SORV_TEST_UPDATE_STALL_SECONDS", 1)) seam.stall_bound = std::chrono::seconds(*s);
  return seam;
}

}  // namespace
#endif

const UpdateTestSeam& update_test_seam() {
#if SORV_UPDATE_TEST_SEAM
  static const UpdateTestSeam seam = seam_from_environment();
#else
  static const UpdateTestSeam seam;
#endif
  return seam;
}

}  // namespace sorv
