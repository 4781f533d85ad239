/*
 * Finds embedded assets by exact key, decodes their Brotli streams and picks a media type from a
 * key's suffix. `lookup` decodes afresh on each call and keeps no copy, so the caller owns the
 * text it gets.
 */
#include "config/assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace sorv {

namespace {

// The decoded size is not stored with an asset, so the output is gathered in pieces of up to 64
// KiB.
std::optional<std::string> decode_brotli(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    std::uint8_t chunk[65536];
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, because the last piece arrives together with the
    // success result. With 65000 bytes of the chunk left over, 536 are appended.
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored asset is damaged.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The decoder has advanced `next_in` and `available_in`, so the next round resumes where
        // this one stopped.
        continue;
      // The whole stream was offered from the start, so a wish for more input means it is cut
      // short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
  for (const auto& asset : assets_) {
    if (asset.key == key) return decode_brotli(asset.brotli_stream);
  }
  return std::nullopt;
}

std::optional<std::size_t> AssetTable::stored_size(std::string_view key) const {
  for (const auto& asset : assets_) {
    // Nothing is decoded, so a damaged stream still reports its size.
    if (asset.key == key) return asset.brotli_stream.size();
  }
  return std::nullopt;
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> keys;
  for (const auto& asset : assets_) keys.push_back(asset.key);
  return keys;
}

// The comparison is case-sensitive: "/a.PNG" gets the fallback type.
std::string_view asset_media_type(std::string_view key) {
  auto ends_with = [&](std::string_view suffix) { return key.ends_with(suffix); };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".jpg") || ends_with(".jpeg")) return "image/jpeg";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".js")) return "text/javascript";
  return "application/octet-stream";
}

}  // namespace sorv
