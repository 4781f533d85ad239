#pragma once
// A decoded picture: rows from the top, four bytes per pixel (red, green,
// blue, alpha), no padding between rows.
#include <cstdint>
#include <vector>

namespace sorv {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Whether the pixels fill exactly width × height and neither is zero.
inline bool is_well_formed(const RgbaImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

}  // namespace sorv
