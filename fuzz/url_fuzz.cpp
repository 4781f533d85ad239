// Feeds arbitrary bytes to the URL parser, alone and against a base, and
// checks what every parsed URL must satisfy: its text is ASCII, parses back to
// itself, and the origin is computable.
#include "common/url.hpp"
#include "fuzz_check.hpp"

namespace {

using sorv::fuzz::require;

void check(const sorv::Result<sorv::Url>& url) {
  if (!url) {
    require(!url.error().empty(), "a failure says why");
    return;
  }
  for (char c : url->text()) require(static_cast<unsigned char>(c) < 0x80, "the serialisation is ASCII");
  const auto again = sorv::parse_url(url->text());
  require(again.has_value(), "the serialisation parses");
  require(again->text() == url->text(), "the serialisation parses back to itself");
  require(!url->origin().empty(), "the origin is written");
  if (url->port()) require(url->host().has_value(), "a port comes with a host");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = sorv::fuzz::bytes_of(data, size);
  static const auto base = sorv::parse_url("http://user@example.org:81/dir/file?q#f");
  static const auto file_base = sorv::parse_url("file:///C:/dir/file");
  static const auto opaque_base = sorv::parse_url("mailto:someone@example.org");
  check(sorv::parse_url(input));
  check(sorv::parse_url(input, &*base));
  check(sorv::parse_url(input, &*file_base));
  check(sorv::parse_url(input, &*opaque_base));
  if (auto ascii = sorv::domain_to_ascii(input)) {
    for (char c : *ascii) require(static_cast<unsigned char>(c) < 0x80, "a domain's ASCII form is ASCII");
  }
  return 0;
}
