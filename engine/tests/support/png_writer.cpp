/*
 * Builds PNG files in memory from raw samples. The samples are packed into rows, one set of rows
 * for each interlace pass, then filtered, compressed as one zlib stream, cut into IDAT pieces and
 * wrapped in chunks with length and CRC. Each stage is also callable by itself, so a test can
 * assemble a damaged file from sound parts. Samples are not checked against the fixture: there
 * must be width × height × channels of them.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <random>

namespace korvu::testpng {

namespace {

// Most significant byte first, the order PNG uses for its integers.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// First column and row of a pass, then the steps between its columns and rows.
struct P {
  uint32_t c0, r0, cs, rs;
};
// The entry {4, 0, 8, 8} takes columns 4, 12, 20 and so on from rows 0, 8, 16 and so on.
const P kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Picks the neighbour closest to a + b - c. For 10, 20 and 12 the estimate is 18, so b wins. Ties
// go to a, then b; a decoder uses the same order, so changing it would garble rows.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

}  // namespace

int channelsOf(int type) { return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1; }

std::vector<uint16_t> randomSamples(uint32_t w, uint32_t h, int type, int bits, uint32_t seed, int maxIndex) {
  std::mt19937 rng(seed);
  // A maxIndex of 0 or more caps the samples, so that palette indices can stay inside a short
  // palette.
  const uint32_t top = maxIndex >= 0 ? uint32_t(maxIndex) : (1u << bits) - 1;
  std::vector<uint16_t> v(size_t(w) * h * channelsOf(type));
  for (auto& s : v) {
    // Lean on the extremes so keys, clear and opaque pixels all occur.
    const uint32_t r = rng() % 8;
    s = uint16_t(r == 0 ? 0 : r == 1 ? top : rng() % (top + 1));
  }
  return v;
}

std::vector<uint8_t> scanLines(const PngFixture& s) {
  const int ch = channelsOf(s.type);
  // Filters look back one whole pixel, but at least one byte: a 1-bit grey image computes 0 here
  // and uses 1.
  const size_t bpp = std::max(1, ch * s.bits / 8);
  std::vector<uint8_t> out;
  std::vector<P> passes;
  if (s.interlace) passes.assign(kAdam7, kAdam7 + 7);
  else passes.push_back({0, 0, 1, 1});
  size_t rowCount = 0;
  for (const P& p : passes) {
    // Rounds up: width 5 in the pass starting at column 4 gives (1 + 7) / 8 = 1 column. The
    // comparison keeps the unsigned subtraction from wrapping on narrow images.
    const uint32_t cols = s.w > p.c0 ? (s.w - p.c0 + p.cs - 1) / p.cs : 0;
    const uint32_t rows = s.h > p.r0 ? (s.h - p.r0 + p.rs - 1) / p.rs : 0;
    // An empty pass contributes nothing, not even filter bytes.
    if (cols == 0 || rows == 0) continue;
    const size_t rowLen = (size_t(cols) * ch * s.bits + 7) / 8;
    // Each pass starts with a zero row above it, as the filters require.
    std::vector<uint8_t> prev(rowLen, 0), raw(rowLen);
    for (uint32_t y = 0; y < rows; ++y) {
      // Samples under 8 bits are OR-ed in, so bits of the last row must not linger.
      std::fill(raw.begin(), raw.end(), 0);
      const uint32_t sy = p.r0 + y * p.rs;
      size_t bit = 0;
      for (uint32_t x = 0; x < cols; ++x) {
        const uint32_t sx = p.c0 + x * p.cs;
        for (int c = 0; c < ch; ++c) {
          const uint16_t v = s.samples[(size_t(sy) * s.w + sx) * ch + c];
          if (s.bits == 16) {
            raw[bit / 8] = uint8_t(v >> 8), raw[bit / 8 + 1] = uint8_t(v);
          } else if (s.bits == 8) {
            raw[bit / 8] = uint8_t(v);
          } else {
            // Packs from the high end: with 2-bit samples, the second one is shifted left by 8 - 2
            // - 2 = 4.
            raw[bit / 8] |= uint8_t(v << (8 - s.bits - bit % 8));
          }
          bit += s.bits;
        }
      }
      // The counter runs on across passes, so even short passes get varied filters.
      const int f = s.filter >= 0 ? s.filter : int(rowCount++ % 5);
      out.push_back(uint8_t(f));
      for (size_t i = 0; i < rowLen; ++i) {
        // Prediction uses the unfiltered bytes to the left, above and above left; those outside
        // the row count as 0.
        const int a = i >= bpp ? raw[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        const int pred = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? paeth(a, b, c) : 0;
        out.push_back(uint8_t(raw[i] - pred));
      }
      prev = raw;
    }
  }
  out.insert(out.end(), s.extraData.begin(), s.extraData.end());
  return out;
}

std::vector<uint8_t> zlib(const std::vector<uint8_t>& raw) {
  // compressBound gives room for the worst case; compress2 then sets n to the length really used.
  uLongf n = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(n);
  compress2(z.data(), &n, raw.data(), uLong(raw.size()), 6);
  z.resize(n);
  return z;
}

std::vector<uint8_t> chunkBytes(const std::string& type, const std::vector<uint8_t>& data, bool badCrc) {
  std::vector<uint8_t> v;
  // The length counts the data alone, while the CRC below covers type and data.
  put32(v, uint32_t(data.size()));
  v.insert(v.end(), type.begin(), type.end());
  v.insert(v.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  crc = crc32(crc, data.data(), uInt(data.size()));
  // XOR with a nonzero constant guarantees a CRC that differs from the right one.
  put32(v, uint32_t(crc) ^ (badCrc ? 0x5a5a5a5au : 0u));
  return v;
}

std::vector<uint8_t> ihdr(uint32_t w, uint32_t h, int bits, int type, bool interlace) {
  std::vector<uint8_t> d;
  put32(d, w);
  put32(d, h);
  d.push_back(uint8_t(bits));
  d.push_back(uint8_t(type));
  d.push_back(0);
  d.push_back(0);
  d.push_back(interlace ? 1 : 0);
  return d;
}

std::vector<uint8_t> fromChunks(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> f = {137, 80, 78, 71, 13, 10, 26, 10};
  // Nothing is added or reordered, so a missing IHDR or IEND stays missing; the CRCs are right.
  for (const auto& c : chunks) {
    const auto b = chunkBytes(c.type, c.data);
    f.insert(f.end(), b.begin(), b.end());
  }
  return f;
}

std::vector<uint8_t> writePng(const PngFixture& s) {
  std::vector<Chunk> cs;
  // The order matters: colour profile chunks go before the palette, and the palette before tRNS
  // and the image data.
  cs.push_back({"IHDR", ihdr(s.w, s.h, s.bits, s.type, s.interlace)});
  if (s.iccp) cs.push_back({"iCCP", *s.iccp});
  if (s.srgb) cs.push_back({"sRGB", {0}});
  if (s.physPpm || s.physUnit0) {
    std::vector<uint8_t> d;
    // If both are set, the value in metres wins.
    const uint32_t v = s.physPpm ? *s.physPpm : *s.physUnit0;
    put32(d, v);
    put32(d, v);
    d.push_back(s.physPpm ? 1 : 0);
    cs.push_back({"pHYs", d});
  }
  if (s.plte) cs.push_back({"PLTE", *s.plte});
  if (s.trns) cs.push_back({"tRNS", *s.trns});
  const auto z = zlib(scanLines(s));
  const size_t pieces = std::max<size_t>(1, s.idatPieces);
  for (size_t i = 0; i < pieces; ++i) {
    // The cuts cover the stream without gap or overlap: 100 bytes in 3 pieces end at 33, 66 and
    // 100.
    const size_t b = z.size() * i / pieces, e = z.size() * (i + 1) / pieces;
    cs.push_back({"IDAT", std::vector<uint8_t>(z.begin() + b, z.begin() + e)});
    if (s.idatGap && i + 1 < pieces) cs.push_back({"tEXt", {'k', 0, 'v'}});  // IDATs need not be adjacent
  }
  cs.push_back({"IEND", {}});
  for (const auto& c : s.afterIend) cs.push_back(c);
  std::vector<uint8_t> f = {137, 80, 78, 71, 13, 10, 26, 10};
  for (const auto& c : cs) {
    const auto b = chunkBytes(c.type, c.data, s.badCrc);
    f.insert(f.end(), b.begin(), b.end());
  }
  return f;
}

}  // namespace korvu::testpng
