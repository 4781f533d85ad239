// Feeds arbitrary bytes to the URL parser, alone and against a base, and
// checks what every parsed URL must satisfy: its text is ASCII, parses back to
// itself, and the origin is computable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/url.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check(const sorv::Result<sorv::Url>& url) {
  if (!url) {
    require(!url.error().empty());
    return;
  }
  for (char c : url->text()) require(static_cast<unsigned char>(c) < 0x80);
  const auto again = sorv::parse_url(url->text());
  require(again.has_value() && again->text() == url->text());
  require(!url->origin().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto base = sorv::parse_url("http://user@example.org:81/dir/file?q#f");
  static const auto file_base = sorv::parse_url("file:///C:/dir/file");
  check(sorv::parse_url(input));
  check(sorv::parse_url(input, &*base));
  check(sorv::parse_url(input, &*file_base));
  (void)sorv::domain_to_ascii(input);
  return 0;
}
