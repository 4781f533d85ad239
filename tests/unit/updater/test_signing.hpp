/*
 * Builds minisign files from raw bytes held in std::string: each binary part becomes one base64
 * line, and the finished file is encoded once more as a whole for the updater's setting or the
 * manifest. A usable TestKey comes from generate(), since a default one holds only zeros. The
 * public-key text and the signatures have to come from the same TestKey, because both carry its
 * key_id and only its public_key verifies what its secret_key signed.
 */
#pragma once
// Signs packages the way the release tooling does, with a key made for the
// test: minisign public-key and signature files, as base64 texts.
#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorv::updater::testing {

inline std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

inline std::string as_text(const unsigned char* bytes, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

// Prehashed signs the 64-byte BLAKE2b hash of the package and legacy signs the package bytes
// themselves; the two-letter algorithm mark written into the signature line tells them apart.
enum class SignatureForm { prehashed, legacy };

struct TestKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};

  static TestKey generate() {
    // sodium_init() returns 1 when the library is already running, so only a negative result is a
    // failure and a test may generate several keys.
    if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
    TestKey key;
    randombytes_buf(key.key_id.data(), key.key_id.size());
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    return key;
  }

  // The updater's public-key setting: base64 of the two-line key file.
  std::string public_key_setting() const {
    // Two letters, 8 bytes of key id and 32 bytes of key make 42 bytes, which encode to 56
    // characters without padding.
    const std::string line = base64("Ed" + as_text(key_id.data(), key_id.size()) +
                                    as_text(public_key.data(), public_key.size()));
    return base64("untrusted comment: minisign public key\n" + line + "\n");
  }

  std::string detached(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key.data());
    return as_text(signature.data(), signature.size());
  }

  // The four-line signature file, as text.
  std::string signature_file(std::string_view package, std::string_view trusted_comment,
                             SignatureForm form = SignatureForm::prehashed) const {
    std::string signature;
    if (form == SignatureForm::prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(package.data()),
                         package.size(), nullptr, 0);
      signature = detached(as_text(hash.data(), hash.size()));
    } else {
      signature = detached(package);
    }
    const std::string algorithm = form == SignatureForm::prehashed ? "ED" : "Ed";
    // The second signature covers the 64 raw signature bytes followed by the trusted comment
    // without its "trusted comment: " label, so changing the comment breaks it even when the
    // package is untouched.
    const std::string global = detached(signature + std::string(trusted_comment));
    return "untrusted comment: signature from minisign secret key\n" +
           base64(algorithm + as_text(key_id.data(), key_id.size()) + signature) + "\n" +
           "trusted comment: " + std::string(trusted_comment) + "\n" + base64(global) + "\n";
  }

  // The signature text a manifest carries: base64 of the signature file.
  std::string sign(std::string_view package, std::string_view trusted_comment,
                   SignatureForm form = SignatureForm::prehashed) const {
    return base64(signature_file(package, trusted_comment, form));
  }
};

}  // namespace sorv::updater::testing
