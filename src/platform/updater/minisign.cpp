#include "platform/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/text.hpp"

namespace sorv::updater {

namespace {

constexpr std::size_t key_id_size = 8;
constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Algorithm, key id and key or signature, as the binary lines hold them.
struct PublicKey {
  std::array<unsigned char, key_id_size> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, key_id_size> key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

Status ensure_sodium() {
  static const int initialised = sodium_init();
  if (initialised < 0) return failure("the signature library could not start");
  return {};
}

// The file's lines without their line ends; a last line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string hex(const std::array<unsigned char, key_id_size>& key_id) {
  // minisign prints key ids as the little-endian number they encode.
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = key_id.size(); i-- > 0;) {
    out += digits[key_id[i] >> 4];
    out += digits[key_id[i] & 0xF];
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view file) {
  auto lines = lines_of(file);
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) {
    return failure("the updater public key is not a minisign public key: it needs an untrusted comment and a key line");
  }
  std::string binary;
  SORV_TRY_ASSIGN(binary, decode_base64(lines[1], "the key line of the updater public key"));
  if (binary.size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES || binary.compare(0, 2, "Ed") != 0) {
    return failure("the updater public key is not an Ed25519 minisign key");
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), binary.data() + 2, key_id_size);
  std::memcpy(key.key.data(), binary.data() + 2 + key_id_size, key.key.size());
  return key;
}

Result<Signature> parse_signature(std::string_view file) {
  auto lines = lines_of(file);
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return failure(
        "the update signature is not a minisign signature: it needs an untrusted comment, a signature, a trusted "
        "comment and a global signature");
  }
  std::string binary;
  SORV_TRY_ASSIGN(binary, decode_base64(lines[1], "the signature line of the update signature"));
  if (binary.size() != 2 + key_id_size + crypto_sign_BYTES) return failure("the update signature has the wrong length");
  Signature signature;
  if (binary.compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (binary.compare(0, 2, "Ed") != 0) {
    return failure("the update signature uses an unknown signature algorithm");
  }
  std::memcpy(signature.key_id.data(), binary.data() + 2, key_id_size);
  std::memcpy(signature.signature.data(), binary.data() + 2 + key_id_size, crypto_sign_BYTES);
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));

  std::string global;
  SORV_TRY_ASSIGN(global, decode_base64(lines[3], "the global signature of the update signature"));
  if (global.size() != crypto_sign_BYTES) return failure("the global signature of the update signature has the wrong length");
  std::memcpy(signature.global_signature.data(), global.data(), crypto_sign_BYTES);
  return signature;
}

// libsodium 1.0.18 (Debian 12) decodes every byte above 0x7F as the digit
// "/", so text outside the alphabet would pass as another, valid text.
bool in_base64_alphabet(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
}

bool verifies(const std::array<unsigned char, crypto_sign_BYTES>& signature, std::string_view message,
              const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text, std::string_view what) {
  if (auto ready = ensure_sodium(); !ready) return failure(ready.error());
  if (!in_base64_alphabet(text)) return failure(std::string(what) + " is not valid base64");
  std::string binary(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(binary.data()), binary.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return failure(std::string(what) + " is not valid base64");
  }
  binary.resize(length);
  return binary;
}

Result<std::string> verify_minisign(std::string_view package, std::string_view signature_base64,
                                    std::string_view public_key_base64) {
  if (auto ready = ensure_sodium(); !ready) return failure(ready.error());

  std::string key_file;
  SORV_TRY_ASSIGN(key_file, decode_base64(public_key_base64, "the updater public key"));
  std::string signature_file;
  SORV_TRY_ASSIGN(signature_file, decode_base64(signature_base64, "the update signature"));
  if (!is_valid_utf8(signature_file)) {
    return failure("failed to decode the update signature `" + std::string(signature_base64) +
                   "` as text: the signature must be the contents of the .sig file made when the package was built");
  }
  if (!is_valid_utf8(key_file)) return failure("the updater public key is not the text of a minisign public-key file");

  PublicKey key;
  SORV_TRY_ASSIGN(key, parse_public_key(key_file));
  Signature signature;
  SORV_TRY_ASSIGN(signature, parse_signature(signature_file));

  if (signature.key_id != key.key_id) {
    return failure("the update was signed with key " + hex(signature.key_id) + ", not with the updater's key " +
                   hex(key.key_id));
  }

  bool package_verified = false;
  if (signature.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(package.data()),
                       package.size(), nullptr, 0);
    package_verified = verifies(signature.signature,
                                std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()), key);
  } else {
    package_verified = verifies(signature.signature, package, key);
  }
  if (!package_verified) return failure("the update package does not match its signature");

  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (!verifies(signature.global_signature, signed_comment, key)) {
    return failure("the trusted comment of the update signature does not match its global signature");
  }
  return signature.trusted_comment;
}

}  // namespace sorv::updater
