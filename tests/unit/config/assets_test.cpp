#include "config/assets.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace sorv {
namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, HoldExactlyTheSplashPageAndItsPicture) {
  AssetTable assets = embedded_assets();
  EXPECT_EQ(assets.keys(), (std::vector<std::string_view>{"/index.html", "/poster.jpg"}));
  EXPECT_EQ(assets.lookup("/index.html"), file_bytes(SORV_SOURCE_DIR "/splash/index.html"));
  EXPECT_EQ(assets.lookup("/poster.jpg"), file_bytes(SORV_SOURCE_DIR "/splash/poster.jpg"));
  // Decoded anew every time: a second lookup gives the same bytes.
  EXPECT_EQ(assets.lookup("/index.html"), assets.lookup("/index.html"));
}

TEST(EmbeddedAssets, OtherKeysAreMissing) {
  AssetTable assets = embedded_assets();
  for (const char* key : {"index.html", "/INDEX.HTML", "/", "", "/poster.jpg/", "/../splash/index.html"}) {
    EXPECT_EQ(assets.lookup(key), std::nullopt) << key;
  }
}

TEST(AssetTable, StreamThatDoesNotDecodeIsMissing) {
  // An empty last meta-block: a valid stream of nothing.
  static const std::uint8_t empty_stream[] = {0x06};
  // A meta-block header that promises more bytes than follow.
  static const std::uint8_t truncated[] = {0x0b, 0x02, 0x80, 0x68, 0x65};
  static const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  // A valid stream followed by stray bytes.
  static const std::uint8_t trailing[] = {0x06, 0x00};
  AssetTable assets({{"/empty", empty_stream}, {"/truncated", truncated}, {"/garbage", garbage},
                     {"/trailing", trailing}});
  EXPECT_EQ(assets.lookup("/empty"), std::string());
  EXPECT_EQ(assets.lookup("/truncated"), std::nullopt);
  EXPECT_EQ(assets.lookup("/garbage"), std::nullopt);
  EXPECT_EQ(assets.lookup("/trailing"), std::nullopt);
}

TEST(EmbeddedAssets, PictureIsStoredAsOneUncompressedBlock) {
  // The stream header, one meta-block header and the empty last block: five
  // bytes around the unchanged picture.
  AssetTable assets = embedded_assets();
  auto picture = assets.lookup("/poster.jpg");
  ASSERT_TRUE(picture);
  EXPECT_EQ(assets.stored_size("/poster.jpg"), picture->size() + 5);
  EXPECT_LT(assets.stored_size("/index.html"), assets.lookup("/index.html")->size());
}

}  // namespace
}  // namespace sorv
