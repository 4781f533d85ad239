/*
 * Checks a minisign signature over a package, given as bytes or as a file, and yields the trusted
 * comment. Both entry points first decode the base64 key and signature texts into a
 * KeyedSignature, which is handed on only when the key ids match. The package is then checked
 * directly or through its BLAKE2b hash, as the signature's algorithm tag says, and the global
 * signature over signature and comment comes last. The comment is returned only after both checks
 * pass.
 */
#include "platform/updater/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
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
  // True for the tag "ED", where the signature covers the 64-byte hash of the package; false for
  // "Ed", where it covers the package bytes themselves.
  bool prehashed = false;
  std::array<unsigned char, key_id_size> key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

Status ensure_sodium() {
  // A local static is initialised once, even with concurrent callers. sodium_init returns 1 when
  // the library is already running, so only a negative value is a failure.
  static const int initialised = sodium_init();
  if (initialised < 0) return failure("the signature library could not start");
  return {};
}

// The file's lines without their line ends; a last line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // "a\r\nb\n" gives the two lines "a" and "b". A blank line is kept as an empty one, so an extra
  // one at the end breaks the exact line counts that the parsers demand.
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
  // The test decrements before the body runs, so the body sees 7 down to 0. An id stored as the
  // bytes 01 02 03 04 05 06 07 08 prints as 0807060504030201.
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
  // A key line holds 42 bytes: a 2-byte tag, the 8-byte id and the 32-byte key. The exact size
  // must be settled before the copies below, which read at the fixed offsets 2 and 10.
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
  // 74 bytes: a 2-byte tag, the 8-byte id and the 64-byte signature. The copies below rely on it.
  if (binary.size() != 2 + key_id_size + crypto_sign_BYTES) return failure("the update signature has the wrong length");
  Signature signature;
  if (binary.compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (binary.compare(0, 2, "Ed") != 0) {
    return failure("the update signature uses an unknown signature algorithm");
  }
  std::memcpy(signature.key_id.data(), binary.data() + 2, key_id_size);
  std::memcpy(signature.signature.data(), binary.data() + 2 + key_id_size, crypto_sign_BYTES);
  // Only the text behind the prefix is stored, because the global signature does not cover the
  // prefix.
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
  // The padding sign passes at any position here; whether it stands in the right place is left to
  // the decoder.
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
}

bool verifies(const std::array<unsigned char, crypto_sign_BYTES>& signature, std::string_view message,
              const PublicKey& key) {
  // libsodium returns 0 for a signature that matches and -1 for one that does not.
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text, std::string_view what) {
  if (auto ready = ensure_sodium(); !ready) return failure(ready.error());
  if (!in_base64_alphabet(text)) return failure(std::string(what) + " is not valid base64");
  // Four digits become three bytes, and the extra three leave room for an incomplete last group.
  // An 88-digit signature gets room for 69 bytes and decodes to 64; the resize below cuts the
  // rest.
  std::string binary(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success although it stopped before the end of the
  // text. Comparing end with the text's end refuses anything left over, such as digits after the
  // padding.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(binary.data()), binary.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return failure(std::string(what) + " is not valid base64");
  }
  binary.resize(length);
  return binary;
}

namespace {

// A signature made with the updater's key, whose package part is still to be
// checked.
struct KeyedSignature {
  PublicKey key;
  Signature signature;
};

Result<KeyedSignature> read_keyed_signature(std::string_view signature_base64, std::string_view public_key_base64) {
  if (auto ready = ensure_sodium(); !ready) return failure(ready.error());

  std::string key_file;
  SORV_TRY_ASSIGN(key_file, decode_base64(public_key_base64, "the updater public key"));
  std::string signature_file;
  SORV_TRY_ASSIGN(signature_file, decode_base64(signature_base64, "the update signature"));
  // The trusted comment within this text is later returned to the caller, so bytes that are not
  // UTF-8 are refused before parsing.
  if (!is_valid_utf8(signature_file)) {
    return failure("failed to decode the update signature `" + std::string(signature_base64) +
                   "` as text: the signature must be the contents of the .sig file made when the package was built");
  }
  if (!is_valid_utf8(key_file)) return failure("the updater public key is not the text of a minisign public-key file");

  KeyedSignature keyed;
  SORV_TRY_ASSIGN(keyed.key, parse_public_key(key_file));
  SORV_TRY_ASSIGN(keyed.signature, parse_signature(signature_file));
  // The id is only a label and proves nothing by itself. A mismatch gives a clearer failure than a
  // signature that does not verify; after a match the signature checks still have to pass.
  if (keyed.signature.key_id != keyed.key.key_id) {
    return failure("the update was signed with key " + hex(keyed.signature.key_id) + ", not with the updater's key " +
                   hex(keyed.key.key_id));
  }
  return keyed;
}

using PackageHash = std::array<unsigned char, crypto_generichash_BYTES_MAX>;

// The pre-hashed form signs the 64 raw hash bytes, not their hexadecimal text.
bool hash_verifies(const KeyedSignature& keyed, const PackageHash& hash) {
  return verifies(keyed.signature.signature,
                  std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()), keyed.key);
}

bool package_verifies(const KeyedSignature& keyed, std::string_view package) {
  if (!keyed.signature.prehashed) return verifies(keyed.signature.signature, package, keyed.key);
  PackageHash hash{};
  // A null key of length 0 selects plain, unkeyed BLAKE2b. file_hash_verifies must keep the same
  // key setting and output size, or the same package would hash differently there.
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(package.data()),
                     package.size(), nullptr, 0);
  return hash_verifies(keyed, hash);
}

// The trusted comment, once the package part has been checked.
Result<std::string> trusted_comment_of(const KeyedSignature& keyed, bool package_verified) {
  // The in-memory and the file path meet here, so a mismatch gets the same text in both and ends
  // before the comment is considered.
  if (!package_verified) return failure("the update package does not match its signature");
  // The signed message is the 64 raw signature bytes followed directly by the comment. This ties
  // the comment to this one signature, so a comment taken from another release does not verify.
  std::string signed_comment(reinterpret_cast<const char*>(keyed.signature.signature.data()),
                             keyed.signature.signature.size());
  signed_comment += keyed.signature.trusted_comment;
  if (!verifies(keyed.signature.global_signature, signed_comment, keyed.key)) {
    return failure("the trusted comment of the update signature does not match its global signature");
  }
  return keyed.signature.trusted_comment;
}

std::string read_failure(int error) {
  return "cannot read the update package: " + std::generic_category().message(error);
}

// Closes the file when the scope ends, early returns included; -1 stands for a failed open.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

struct Mapping {
  // mmap reports failure as MAP_FAILED, not as null, so this value means there is nothing to
  // unmap.
  void* address = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (address != MAP_FAILED) ::munmap(address, size);
  }
};

// Reads from the descriptor's current offset in blocks of 65536 bytes, so memory use does not grow
// with the package.
Result<bool> file_hash_verifies(const KeyedSignature& keyed, int fd) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> block(std::size_t{1} << 16);
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      // A signal that arrives before any data is no failure; the read is simply repeated.
      if (errno == EINTR) continue;
      return failure(read_failure(errno));
    }
    if (got == 0) break;
    // A read may deliver less than a full block, and the rest of the buffer then holds older bytes
    // that must stay out of the hash.
    crypto_generichash_update(&state, block.data(), static_cast<std::size_t>(got));
  }
  PackageHash hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash_verifies(keyed, hash);
}

Result<bool> file_bytes_verify(const KeyedSignature& keyed, int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return failure(read_failure(errno));
  // mmap refuses a length of zero, so an empty file is checked as an empty message instead.
  if (status.st_size == 0) return package_verifies(keyed, {});
  Mapping mapping;
  mapping.size = static_cast<std::size_t>(status.st_size);
  mapping.address = ::mmap(nullptr, mapping.size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapping.address == MAP_FAILED) return failure(read_failure(errno));
  ::madvise(mapping.address, mapping.size, MADV_SEQUENTIAL);
  // The view points into the mapping, which is released only after the result has been computed.
  return package_verifies(keyed, std::string_view(static_cast<const char*>(mapping.address), mapping.size));
}

}  // namespace

Result<std::string> verify_minisign(std::string_view package, std::string_view signature_base64,
                                    std::string_view public_key_base64) {
  KeyedSignature keyed;
  SORV_TRY_ASSIGN(keyed, read_keyed_signature(signature_base64, public_key_base64));
  return trusted_comment_of(keyed, package_verifies(keyed, package));
}

Result<std::string> verify_minisign_file(const std::filesystem::path& package, std::string_view signature_base64,
                                         std::string_view public_key_base64) {
  KeyedSignature keyed;
  SORV_TRY_ASSIGN(keyed, read_keyed_signature(signature_base64, public_key_base64));
  // Opened only after the key and signature have been read, so a malformed signature is reported
  // without touching the package.
  Descriptor file{::open(package.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return failure(read_failure(errno));
  bool verified = false;
  // A read error leaves here with its own text, while a mismatch arrives as false and gets its
  // message from trusted_comment_of.
  SORV_TRY_ASSIGN(verified, keyed.signature.prehashed ? file_hash_verifies(keyed, file.fd)
                                                      : file_bytes_verify(keyed, file.fd));
  return trusted_comment_of(keyed, verified);
}

}  // namespace sorv::updater
