// A small PNG writer for tests: any colour type, bit depth and interlace, rows
// filtered with a chosen or cycling filter, image data split over several IDAT
// chunks, and hooks to damage the file (extra chunks, wrong CRCs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvu::testpng {

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

struct PngFixture {
  uint32_t w = 1, h = 1;
  int type = 6, bits = 8;
  bool interlace = false;
  // Raw samples, channels per pixel in file order, row by row, each below 2^bits.
  std::vector<uint16_t> samples;
  std::optional<std::vector<uint8_t>> plte, trns, iccp;
  std::optional<uint32_t> physPpm;    // pHYs in metres, X = Y
  std::optional<uint32_t> physUnit0;  // pHYs with unit 0
  bool srgb = false;
  int filter = -1;        // 0..4 for every row, -1 to cycle through all five
  size_t idatPieces = 1;  // IDAT chunks the zlib stream is cut into
  bool idatGap = false;   // a text chunk between the IDAT pieces
  bool badCrc = false;    // every CRC wrong
  std::vector<Chunk> afterIend;
  std::vector<uint8_t> extraData;  // appended to the scan lines before compression
};

int channelsOf(int type);
// Deterministic pseudo-random samples for a fixture's size, type and depth.
std::vector<uint16_t> randomSamples(uint32_t w, uint32_t h, int type, int bits, uint32_t seed, int maxIndex = -1);
// The filtered scan lines (filter bytes included), ready for compression.
std::vector<uint8_t> scanLines(const PngFixture& s);
std::vector<uint8_t> chunkBytes(const std::string& type, const std::vector<uint8_t>& data, bool badCrc = false);
std::vector<uint8_t> writePng(const PngFixture& s);
// A file from chunks as given (after the signature), for hand-built damage.
std::vector<uint8_t> fromChunks(const std::vector<Chunk>& chunks);
std::vector<uint8_t> ihdr(uint32_t w, uint32_t h, int bits, int type, bool interlace);
std::vector<uint8_t> zlib(const std::vector<uint8_t>& raw);

}  // namespace korvu::testpng
