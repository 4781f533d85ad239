#pragma once
// What a test build lets its environment change about updates, so that the
// end-to-end tests can run a real update against a server, key and
// certificate authority of their own, with short bounds. The shipped build has
// no such seam: every member stays empty there, and the program keeps its
// built-in endpoint, key and bounds.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace sorv {

struct UpdateTestSeam {
  std::optional<std::string> endpoint;                       // SORV_TEST_UPDATE_ENDPOINT
  std::optional<std::string> public_key;                     // SORV_TEST_UPDATE_PUBLIC_KEY, base64 as built in
  std::optional<std::filesystem::path> trusted_authorities;  // SORV_TEST_UPDATE_AUTHORITIES, a PEM file
  std::optional<std::chrono::milliseconds> first_wait;       // SORV_TEST_UPDATE_FIRST_WAIT_MS
  std::optional<std::chrono::seconds> connect_bound;         // SORV_TEST_UPDATE_CONNECT_SECONDS
  std::optional<std::chrono::seconds> stall_bound;           // SORV_TEST_UPDATE_STALL_SECONDS
};

// Read once, on first use. In a test build a variable that is set but does
// not hold what it should ends the program with a message.
const UpdateTestSeam& update_test_seam();

}  // namespace sorv
