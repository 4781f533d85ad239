// Build tool: writes a C++ source holding the asset table. Each file becomes a
// Brotli stream: compressed where that pays, otherwise stored as uncompressed
// meta-blocks, so that decoding it only copies the bytes.
//
//   sorv_embed_assets OUTPUT.cpp FUNCTION KEY FILE [KEY FILE ...]
//
// FUNCTION names the generated function that returns the table.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

class BitWriter {
 public:
  void put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  void align() { used_ = 0; }
  void raw(const std::uint8_t* data, std::size_t size) {
    align();
    bytes_.insert(bytes_.end(), data, data + size);
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  int used_ = 0;
};

// A stream of uncompressed meta-blocks (at most 2^24 bytes each) and an empty
// last one; the window size is the smallest (WBITS 16).
std::vector<std::uint8_t> stored_stream(const std::vector<std::uint8_t>& data) {
  BitWriter out;
  out.put(0, 1);  // WBITS = 16
  std::size_t offset = 0;
  while (offset < data.size()) {
    std::size_t length = std::min<std::size_t>(data.size() - offset, std::size_t{1} << 24);
    std::uint32_t mlen_minus_one = static_cast<std::uint32_t>(length - 1);
    int nibbles = 4;
    while (nibbles < 6 && (mlen_minus_one >> (nibbles * 4)) != 0) ++nibbles;
    out.put(0, 1);               // ISLAST
    out.put(nibbles - 4, 2);     // MNIBBLES
    out.put(mlen_minus_one, nibbles * 4);
    out.put(1, 1);               // ISUNCOMPRESSED
    out.raw(data.data() + offset, length);
    offset += length;
  }
  out.put(1, 1);  // ISLAST
  out.put(1, 1);  // ISLASTEMPTY
  return out.take();
}

std::vector<std::uint8_t> brotli_stream(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = compressed.size();
  if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                            data.data(), &size, compressed.data()) &&
      size < data.size()) {
    compressed.resize(size);
    // Compressed data that saves only a few bytes is not worth a decode.
    if (size + 64 < data.size()) return compressed;
  }
  return stored_stream(data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp FUNCTION KEY FILE [KEY FILE ...]\n", argv[0]);
    return 2;
  }
  const std::string function = argv[2];
  std::ostringstream source;
  source << "// Made by sorv_embed_assets at build time.\n#include \"config/assets.hpp\"\n\nnamespace sorv {\nnamespace {\n";
  std::vector<std::string> keys;
  for (int i = 3; i < argc; i += 2) {
    std::ifstream file(argv[i + 1], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
      return 1;
    }
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto stream = brotli_stream(data);
    source << "const std::uint8_t asset_" << keys.size() << "[] = {";
    for (std::size_t b = 0; b < stream.size(); ++b) source << (b % 24 == 0 ? "\n" : "") << unsigned(stream[b]) << ',';
    source << "\n};\n";
    keys.emplace_back(argv[i]);
  }
  source << "}  // namespace\n\nAssetTable " << function << "() {\n  return AssetTable({\n";
  for (std::size_t k = 0; k < keys.size(); ++k) {
    source << "      {\"" << keys[k] << "\", asset_" << k << "},\n";
  }
  source << "  });\n}\n\n}  // namespace sorv\n";
  std::ofstream out(argv[1], std::ios::binary);
  out << source.str();
  return out ? 0 : 1;
}
