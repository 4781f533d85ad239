#pragma once
// The embedded asset table: the splash page and its picture, stored as Brotli
// streams made at build time and decoded anew at every lookup.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorv {

struct EmbeddedAsset {
  std::string_view key;  // the path with its leading slash
  std::span<const std::uint8_t> brotli_stream;
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::vector<EmbeddedAsset> assets) : assets_(std::move(assets)) {}

  // The decoded content of key; none for a key that is not in the table or a
  // stream that does not decode.
  std::optional<std::string> lookup(std::string_view key) const;
  std::vector<std::string_view> keys() const;
  // The size of key's stored stream.
  std::optional<std::size_t> stored_size(std::string_view key) const;

 private:
  std::vector<EmbeddedAsset> assets_;
};

// The table compiled into the program.
AssetTable embedded_assets();

// The program's icon at each size it is drawn at ("/icon-<size>.png", PNG).
AssetTable embedded_icon_images();

// The media type that the application-local scheme serves a path with.
std::string_view asset_media_type(std::string_view key);

}  // namespace sorv
