#include "platform/updater/http_fetch.hpp"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/updater/content_length.hpp"

namespace sorv::updater {

namespace {

constexpr std::size_t longest_reason_phrase = 100;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

Status ensure_curl() {
  static std::once_flag once;
  static CURLcode initialised = CURLE_OK;
  std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (initialised != CURLE_OK) return failure(std::string("the HTTP client could not start: ") + curl_easy_strerror(initialised));
  return {};
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The phrase ends up in a failure text shown to the user: only printable
// ASCII of it is kept.
std::string printable_reason_phrase(std::string_view status_line) {
  // "HTTP/1.1 404 Not Found": the phrase follows the second space.
  const auto first_space = status_line.find(' ');
  if (first_space == std::string_view::npos) return {};
  const auto second_space = status_line.find(' ', first_space + 1);
  if (second_space == std::string_view::npos) return {};
  std::string phrase;
  for (char c : trimmed(status_line.substr(second_space + 1))) {
    if (phrase.size() == longest_reason_phrase) break;
    if (c >= 0x20 && c < 0x7F) phrase += c;
  }
  return phrase;
}

struct Transfer {
  CURL* easy = nullptr;
  const HttpGet* request = nullptr;
  const HttpBodyHandler* handler = nullptr;
  HttpHead head;
  bool head_reported = false;
  bool body_left_unread = false;
  bool too_large = false;
  std::uint64_t received = 0;
  std::optional<std::string> piece_failure;
  std::exception_ptr handler_failure;

  // Whether the body is wanted; a body that announces more than the limit
  // is refused before any of it is kept.
  bool report_head() {
    head_reported = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    if (handler->on_head && !handler->on_head(head)) {
      body_left_unread = true;
      return false;
    }
    if (auto total = announced_total_size(head.content_length); total && *total > request->max_body_bytes) {
      too_large = true;
      return false;
    }
    return true;
  }
};

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (transfer.head_reported) return line.size();  // trailers
  if (line == "\r\n" || line == "\n") {
    // The end of a head. A final answer that announces too large a body is
    // refused here, before its body, which might never come.
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) {
      try {
        if (!transfer.report_head()) return 0;
      } catch (...) {
        transfer.handler_failure = std::current_exception();
        return 0;
      }
    }
    return line.size();
  }
  if (line.starts_with("HTTP/")) {
    // Each response of a redirect chain, and each interim response, starts afresh.
    transfer.head = HttpHead{};
    transfer.head.reason_phrase = printable_reason_phrase(line);
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && equals_ignoring_case(line.substr(0, colon), "content-length") &&
      !transfer.head.content_length) {
    transfer.head.content_length = std::string(trimmed(line.substr(colon + 1)));
  }
  return line.size();
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  try {
    if (!transfer.head_reported && !transfer.report_head()) return 0;
    transfer.received += length;
    if (transfer.received > transfer.request->max_body_bytes) {
      transfer.too_large = true;
      return 0;
    }
    if (transfer.handler->on_piece) {
      if (auto kept = transfer.handler->on_piece(std::string_view(data, length)); !kept) {
        transfer.piece_failure = std::move(kept.error());
        return 0;
      }
    }
  } catch (...) {
    // The handler's exception belongs to the caller of http_get, not to libcurl.
    transfer.handler_failure = std::current_exception();
    return 0;
  }
  return length;
}

}  // namespace

Result<HttpHead> http_get(const HttpGet& request, const HttpBodyHandler& handler) {
  if (auto ready = ensure_curl(); !ready) return failure(ready.error());
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return failure("the HTTP client could not start");

  const std::string accept = "Accept: " + request.accept;
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
  if (!headers) return failure("the HTTP client could not start");

  Transfer transfer{.easy = easy.get(), .request = &request, .handler = &handler};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, request.allowed_schemes.c_str());
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, request.allowed_schemes.c_str());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.certificate_authorities) {
    // Both of the system's sources go: its bundle file and its folder of
    // hashed certificates, which libcurl would otherwise still consult.
    curl_easy_setopt(e, CURLOPT_CAINFO, request.certificate_authorities->c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A stalled server would otherwise hold the update cycle for as long as the
  // connection stays open.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_bound.count()));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_bound.count()));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body_data);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

  const CURLcode result = curl_easy_perform(e);
  if (transfer.handler_failure) std::rethrow_exception(transfer.handler_failure);
  if (transfer.piece_failure) return failure(std::move(*transfer.piece_failure));
  if (transfer.too_large) {
    return failure(request.what + " is larger than the " + std::to_string(request.max_body_bytes) +
                   " bytes the updater accepts");
  }
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.body_left_unread)) {
    // The address is left out: a package address may carry an access token.
    const std::string detail = error_text[0] != '\0' ? std::string(trimmed(error_text)) : curl_easy_strerror(result);
    return failure("fetching " + request.what + " failed: " + detail);
  }
  if (!transfer.head_reported) {
    transfer.head_reported = true;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    if (handler.on_head) handler.on_head(transfer.head);
  }
  return transfer.head;
}

}  // namespace sorv::updater
