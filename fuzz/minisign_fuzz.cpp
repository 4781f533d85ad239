// The minisign readers against arbitrary key and signature files, base64
// against arbitrary text, and the whole check against packages signed here
// with a fixed key. The first byte picks the case; the rest is its input.
#include "common/text.hpp"
#include "fuzz_check.hpp"
#include "platform/updater/minisign.hpp"
#include "unit/updater/test_signing.hpp"

namespace {

using namespace sorv::updater;
using sorv::fuzz::require;
using testing::SignatureForm;
using testing::TestKey;

// Fixed, so that the seed corpus can carry files made with it.
const TestKey& fixed_key() {
  static const TestKey key = [] {
    require(sodium_init() >= 0, "the signature library starts");
    TestKey made;
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(i);
    crypto_sign_seed_keypair(made.public_key.data(), made.secret_key.data(), seed.data());
    made.key_id = {1, 2, 3, 4, 5, 6, 7, 8};
    return made;
  }();
  return key;
}

constexpr std::string_view fixed_package = "package";

void check_outcome(const sorv::Result<std::string>& outcome, std::string_view signature_file) {
  if (!outcome) {
    require(!outcome.error().empty(), "a refusal says why");
    return;
  }
  require(signature_file.find("trusted comment: " + *outcome) != std::string_view::npos,
          "the trusted comment given back is the file's");
}

// A signature file for the fixed package and key, read with the fixed key.
void read_signature_file(std::string_view file) {
  check_outcome(verify_minisign(fixed_package, testing::base64(file), fixed_key().public_key_setting()), file);
}

// A good signature for the fixed package, read with an arbitrary key file.
void read_key_file(std::string_view file) {
  const std::string signature = fixed_key().signature_file(fixed_package, "timestamp:1");
  check_outcome(verify_minisign(fixed_package, testing::base64(signature), testing::base64(file)), signature);
}

void read_base64(std::string_view text) {
  const auto binary = decode_base64(text, "the text");
  if (binary) require(testing::base64(*binary) == text, "base64 reads only its one way of writing the bytes");
  if (!binary) require(binary.error() == "the text is not valid base64", "a refusal names what was read");
}

// Signs a package with the fixed key and checks that exactly the signed
// package, with its trusted comment, passes. Input: a form byte, the trusted
// comment up to a line feed, then the package.
void sign_and_check(std::string_view input) {
  if (input.empty()) return;
  const auto form = (input.front() & 1) != 0 ? SignatureForm::legacy : SignatureForm::prehashed;
  input.remove_prefix(1);
  const auto comment_end = input.find('\n');
  if (comment_end == std::string_view::npos) return;
  const std::string_view comment = input.substr(0, comment_end);
  const std::string_view package = input.substr(comment_end + 1);
  // Text alone can be a comment line, and a carriage return at its end would end the line.
  if (!sorv::is_valid_utf8(comment) || comment.ends_with('\r')) return;

  const TestKey& key = fixed_key();
  const auto outcome = verify_minisign(package, key.sign(package, comment, form), key.public_key_setting());
  require(outcome.has_value() && *outcome == comment, "a signed package passes with its trusted comment");

  if (!package.empty()) {
    std::string changed(package);
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x20);
    require(!verify_minisign(changed, key.sign(package, comment, form), key.public_key_setting()),
            "a changed package fails");
  }
  std::string other_comment(comment);
  other_comment += '.';
  std::string file = key.signature_file(package, comment, form);
  const std::string comment_line = "\ntrusted comment: ";
  file.replace(file.find(comment_line), comment_line.size() + comment.size(), comment_line + other_comment);
  require(!verify_minisign(package, testing::base64(file), key.public_key_setting()),
          "a changed trusted comment fails");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = sorv::fuzz::bytes_of(data, size);
  if (input.empty()) return 0;
  const unsigned choice = static_cast<unsigned char>(input.front()) % 4;
  input.remove_prefix(1);
  switch (choice) {
    case 0: read_signature_file(input); break;
    case 1: read_key_file(input); break;
    case 2: read_base64(input); break;
    default: sign_and_check(input); break;
  }
  return 0;
}
