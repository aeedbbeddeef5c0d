// Independent checks of written sheets: decoding with libspng and libpng, the chunk list
// with CRCs recomputed by zlib, the raw scan lines inflated by zlib, and the
// pngcheck tool. None of these share code with the engine's writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvu::testcheck {

struct Decoded {
  uint32_t w = 0, h = 0;
  int depth = 0;
  std::vector<uint16_t> px;  // RGBA samples at the file's depth
  std::string error;         // empty when decoding succeeded
  uint16_t at(uint32_t x, uint32_t y, int c) const { return px[(size_t(y) * w + x) * 4 + size_t(c)]; }
};
Decoded decodeSpng(std::span<const uint8_t> png);
Decoded decodeLibpng(std::span<const uint8_t> png);

struct ChunkInfo {
  std::string type;
  std::vector<uint8_t> data;
  bool crcOk = false;
};
std::vector<ChunkInfo> listChunks(std::span<const uint8_t> png);

// The inflated image data (filter bytes included), or empty when it is not one valid zlib stream.
std::vector<uint8_t> rawLines(std::span<const uint8_t> png);

// Runs pngcheck on the bytes (via a temporary file); its exit status and output.
int pngcheck(std::span<const uint8_t> png, std::string* output);

uint32_t be32(const uint8_t* p);

}  // namespace korvu::testcheck
