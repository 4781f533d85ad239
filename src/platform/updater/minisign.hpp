#pragma once
// Release signatures in the minisign format: an Ed25519 signature of the
// package (or of its BLAKE2b-512 hash), and a global signature that binds the
// trusted comment to it.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace sorv::updater {

// Checks package against signature_base64 (base64 of a minisign signature
// file) made with the key in public_key_base64 (base64 of a minisign
// public-key file). Gives the trusted comment, which is verified as well.
Result<std::string> verify_minisign(std::string_view package, std::string_view signature_base64,
                                    std::string_view public_key_base64);

// The same check over a package file. The pre-hashed form reads the file a
// block at a time; the legacy form signs the bytes themselves, so the file is
// mapped whole: its pages are the system's file cache, not memory of ours.
Result<std::string> verify_minisign_file(const std::filesystem::path& package, std::string_view signature_base64,
                                         std::string_view public_key_base64);

// Standard base64 with padding, as the signature and key texts are written.
Result<std::string> decode_base64(std::string_view text, std::string_view what);

}  // namespace sorv::updater
