#pragma once
// One HTTP GET for the updater, with the body streamed piece by piece as the
// connection delivers it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace sorv::updater {

struct HttpGet {
  std::string what;  // names the request in failure texts, e.g. "the update manifest"
  std::string url;
  std::string accept;
  std::string user_agent;
  // The only authorities trusted for the server's certificate, in place of
  // the system's; none: the system's.
  std::optional<std::filesystem::path> certificate_authorities;
  // The schemes the request and every redirect may use, comma-separated.
  std::string allowed_schemes = "https";
  // A larger body fails the request instead of filling memory.
  std::uint64_t max_body_bytes = 0;
  // How long connecting (TLS included) may take, and how long the server may
  // send nothing before the request fails.
  std::chrono::seconds connect_bound{30};
  std::chrono::seconds stall_bound{120};
};

// The final response's status line and the header the updater reads.
struct HttpHead {
  long status = 0;
  std::string reason_phrase;                  // as sent, reduced to printable ASCII; empty over HTTP/2
  std::optional<std::string> content_length;  // the first Content-Length value, spaces around it removed
};

struct HttpBodyHandler {
  // Called once, before the first piece (or after the transfer when the body
  // is empty); false leaves the body unread.
  std::function<bool(const HttpHead&)> on_head;
  // A failure ends the transfer; http_get then fails with its text.
  std::function<Status(std::string_view piece)> on_piece;
};

// Fails with the HTTP client's text for a transport failure; any status is a
// response.
Result<HttpHead> http_get(const HttpGet& request, const HttpBodyHandler& handler);

}  // namespace sorv::updater
