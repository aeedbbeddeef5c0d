// The PNG reader. The file is walked once for its chunks; the image data (its
// IDAT pieces as they lie in the file) is inflated in one call to exactly its
// known size and no further; the filter bytes are checked for
// every row before the pixels are allocated (so a damaged file fails without
// touching a full-size buffer); then each row is unfiltered and turned into
// RGBA at once, with the previous row as the only other buffer.
#include "png_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "big_alloc.h"
#include "codec.h"
#include "png_unfilter.h"

namespace korvu {

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// One Adam7 pass, or the single pass of a plain image.
struct Pass {
  uint32_t col0, row0, colStep, rowStep;
};
constexpr Pass kPlain{0, 0, 1, 1};
constexpr std::array<Pass, 7> kAdam7{
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

uint64_t passCols(const Pass& p, uint32_t w) {
  return w > p.col0 ? (uint64_t(w) - p.col0 + p.colStep - 1) / p.colStep : 0;
}
uint64_t passRows(const Pass& p, uint32_t h) {
  return h > p.row0 ? (uint64_t(h) - p.row0 + p.rowStep - 1) / p.rowStep : 0;
}

// Everything the chunk walk found.
struct Chunks {
  std::span<const uint8_t> ihdr;
  bool haveIhdr = false;
  std::span<const uint8_t> plte;
  bool havePlte = false;
  std::span<const uint8_t> trns;
  bool haveTrns = false;
  std::span<const uint8_t> iccp;
  bool haveIccp = false;
  bool srgb = false;
  std::optional<double> dpi;
  std::vector<std::span<const uint8_t>> idat;
  size_t lastUsedChunkEnd = 0;  // end of the last IHDR, PLTE, tRNS or iCCP data in the file
};

void walk(std::span<const uint8_t> file, Chunks& c) {
  uint64_t pos = 8;
  while (pos + 8 <= file.size()) {
    const uint32_t len = be32(&file[pos]);
    const uint8_t* type = &file[pos + 4];
    const uint64_t start = pos + 8;
    const uint64_t end = std::min<uint64_t>(start + len, file.size());
    const std::span<const uint8_t> data = file.subspan(start, end - start);
    auto is = [type](const char* t) { return std::memcmp(type, t, 4) == 0; };
    const bool used = is("IHDR") || is("PLTE") || is("tRNS") || is("iCCP");
    if (used) c.lastUsedChunkEnd = size_t(end);
    if (is("IHDR")) {
      c.ihdr = data, c.haveIhdr = true;
    } else if (is("PLTE")) {
      c.plte = data, c.havePlte = true;
    } else if (is("tRNS")) {
      c.trns = data, c.haveTrns = true;
    } else if (is("iCCP")) {
      c.iccp = data, c.haveIccp = true;
    } else if (is("sRGB")) {
      c.srgb = true;
    } else if (is("pHYs")) {
      // Only a resolution in metres is a DPI; other units leave it as it was.
      if (data.size() >= 9 && data[8] == 1) c.dpi = std::floor(double(be32(data.data())) * 0.0254 * 10 + 0.5) / 10;
    } else if (is("IDAT")) {
      c.idat.push_back(data);
    } else if (is("IEND")) {
      break;
    }
    pos = start + uint64_t(len) + 4;
  }
}

bool allowedDepth(int type, int depth) {
  switch (type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// How rows become RGBA: the format and its lookup tables.
struct Format {
  int type = 0;
  int bits = 8;  // the file's bit depth
  int channels = 1;
  bool key = false;  // a tRNS colour key applies
  uint16_t keyV[3] = {0, 0, 0};
  std::array<std::array<uint8_t, 4>, 256> pal{};  // palette entries as RGBA
};

// Sample i of a row at a bit depth under 8.
inline uint32_t lowSample(const uint8_t* row, size_t i, int bits) {
  const size_t bit = i * bits;
  return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

// Writes `cols` pixels of an unfiltered row to dst, one every `step` pixels.
template <size_t Step>
void convertRow8(const Format& f, const uint8_t* row, size_t cols, uint8_t* dst, size_t stepRt) {
  const size_t step = (Step ? Step : stepRt) * 4;
  switch (f.type) {
    case 6:
      if (step == 4) {
        std::memcpy(dst, row, cols * 4);
      } else {
        for (size_t x = 0; x < cols; ++x, dst += step, row += 4) std::memcpy(dst, row, 4);
      }
      break;
    case 2:
      for (size_t x = 0; x < cols; ++x, dst += step, row += 3) {
        dst[0] = row[0], dst[1] = row[1], dst[2] = row[2];
        dst[3] = (f.key && row[0] == f.keyV[0] && row[1] == f.keyV[1] && row[2] == f.keyV[2]) ? 0 : 255;
      }
      break;
    case 4:
      for (size_t x = 0; x < cols; ++x, dst += step, row += 2) {
        dst[0] = dst[1] = dst[2] = row[0];
        dst[3] = row[1];
      }
      break;
    case 0:
      if (f.bits == 8) {
        for (size_t x = 0; x < cols; ++x, dst += step) {
          dst[0] = dst[1] = dst[2] = row[x];
          dst[3] = (f.key && row[x] == f.keyV[0]) ? 0 : 255;
        }
      } else {
        const uint32_t scale = 255 / ((1u << f.bits) - 1);
        for (size_t x = 0; x < cols; ++x, dst += step) {
          const uint32_t v = lowSample(row, x, f.bits);
          dst[0] = dst[1] = dst[2] = uint8_t(v * scale);
          dst[3] = (f.key && v == f.keyV[0]) ? 0 : 255;
        }
      }
      break;
    case 3:
      if (f.bits == 8) {
        for (size_t x = 0; x < cols; ++x, dst += step) std::memcpy(dst, f.pal[row[x]].data(), 4);
      } else {
        for (size_t x = 0; x < cols; ++x, dst += step) std::memcpy(dst, f.pal[lowSample(row, x, f.bits)].data(), 4);
      }
      break;
  }
}

void convertRow16(const Format& f, const uint8_t* row, size_t cols, uint16_t* dst, size_t step) {
  step *= 4;
  switch (f.type) {
    case 6:
      for (size_t x = 0; x < cols; ++x, dst += step, row += 8) {
        dst[0] = be16(row), dst[1] = be16(row + 2), dst[2] = be16(row + 4), dst[3] = be16(row + 6);
      }
      break;
    case 2:
      for (size_t x = 0; x < cols; ++x, dst += step, row += 6) {
        const uint16_t r = be16(row), g = be16(row + 2), b = be16(row + 4);
        dst[0] = r, dst[1] = g, dst[2] = b;
        dst[3] = (f.key && r == f.keyV[0] && g == f.keyV[1] && b == f.keyV[2]) ? 0 : 65535;
      }
      break;
    case 4:
      for (size_t x = 0; x < cols; ++x, dst += step, row += 4) {
        dst[0] = dst[1] = dst[2] = be16(row);
        dst[3] = be16(row + 2);
      }
      break;
    case 0:
      for (size_t x = 0; x < cols; ++x, dst += step, row += 2) {
        const uint16_t v = be16(row);
        dst[0] = dst[1] = dst[2] = v;
        dst[3] = (f.key && v == f.keyV[0]) ? 0 : 65535;
      }
      break;
  }
}

Format makeFormat(int type, int bits, const Chunks& c) {
  Format f;
  f.type = type;
  f.bits = bits;
  f.channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  if (type == 0 && c.haveTrns && c.trns.size() >= 2) {
    f.key = true;
    f.keyV[0] = be16(c.trns.data());
  } else if (type == 2 && c.haveTrns && c.trns.size() >= 6) {
    f.key = true;
    for (int i = 0; i < 3; ++i) f.keyV[i] = be16(c.trns.data() + 2 * i);
  }
  if (type == 3) {
    for (size_t k = 0; k < 256; ++k) {
      for (size_t s = 0; s < 3; ++s) f.pal[k][s] = 3 * k + s < c.plte.size() ? c.plte[3 * k + s] : 0;
      f.pal[k][3] = (c.haveTrns && c.trns.size() > k) ? c.trns[k] : 255;
    }
  }
  return f;
}

// `writable`, when given, is the same bytes as `file`, which the decoder may
// rearrange.
Result<Image> decode(std::span<const uint8_t> file, uint8_t* writable) {
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return fail("not a PNG file");
  Chunks c;
  walk(file, c);
  if (!c.haveIhdr) return fail("no image header");
  if (c.ihdr.size() < 13) return fail("image header is too short");
  const uint32_t w = be32(c.ihdr.data());
  const uint32_t h = be32(c.ihdr.data() + 4);
  const int bits = c.ihdr[8];
  const int type = c.ihdr[9];
  const bool interlaced = c.ihdr[12] == 1;
  if (!allowedDepth(type, bits)) return fail("unsupported PNG type");
  if (type == 3 && !c.havePlte) return fail("palette missing");
  // The profile is kept whole (the sheet embeds it); one this large is no
  // real profile, and keeping it would let a file's size, not its image,
  // decide what every later step holds and writes.
  const bool color = !(type == 0 || type == 4);
  if (color && c.haveIccp && c.iccp.size() > GANG_ICC_KEEP_MAX_) return fail("colour profile is too large");

  const Format fmt = makeFormat(type, bits, c);
  const std::span<const Pass> passes = interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(&kPlain, 1);
  // The scan-line bytes every pass needs, filter bytes included.
  uint64_t need = 0;
  for (const Pass& p : passes) {
    const uint64_t cols = passCols(p, w), rows = passRows(p, h);
    if (cols == 0 || rows == 0) continue;
    need += ((cols * fmt.channels * bits + 7) / 8 + 1) * rows;  // < 2^63: cols, rows < 2^32
  }
  const auto pxBytes = gangPxBytes_(w, h, bits == 16 ? 16 : 8);
  if (!pxBytes || need > std::numeric_limits<size_t>::max()) return fail(GANG_TOO_LARGE_);

  if (c.idat.empty()) return fail("no image data");
  // Deflate expands at most about 1032:1, so a header claiming more rows than
  // its data could hold gets buffers for what the data can give, and is then
  // found cut short, without touching memory for rows that cannot exist.
  uint64_t compressed = 0;
  for (auto d : c.idat) compressed += d.size();
  const uint64_t canHold = compressed > (UINT64_MAX - 4096) / 1032 ? UINT64_MAX : compressed * 1032 + 4096;
  const size_t limit = size_t(std::min(need, canHold));

  // The image data in one piece when the caller lets the file be rearranged
  // (the fastest inflater wants one), else as the pieces lie in the file.
  std::span<const uint8_t> gathered[1];
  std::span<const std::span<const uint8_t>> pieces = c.idat;
  if (writable && c.idat.size() > 1 && c.lastUsedChunkEnd <= size_t(c.idat[0].data() - file.data())) {
    uint8_t* at = writable + (c.idat[0].data() - file.data());
    uint8_t* const start = at;
    for (auto d : c.idat) {
      std::memmove(at, writable + (d.data() - file.data()), d.size());
      at += d.size();
    }
    gathered[0] = std::span<const uint8_t>(start, size_t(at - start));
    pieces = gathered;
  }

  const int depth = bits == 16 ? 16 : 8;
  const size_t bpp = std::max<size_t>(1, size_t(fmt.channels * bits / 8));
  const Unfilter unfilter = gangUnfilterFor_(bpp);
  Image img;
  img.w = w, img.h = h, img.depth = depth;
  if (!interlaced && type == 6 && w > 0 && h > 0) {
    // RGBA scan lines are as long as the pixel rows plus a filter byte each, so
    // the image data is inflated in one call straight into what becomes px,
    // exactly as far as the last row and no further: whatever the stream holds
    // after it is never inflated, so time and memory follow the image, not the
    // stream. Rows then move down over the filter bytes as they are
    // unfiltered, and no second full-size buffer is ever touched.
    auto buffer = gangBigBytes_(limit);
    if (!buffer) return fail(GANG_TOO_LARGE_);
    std::vector<uint8_t>& data = *buffer;
    const codec::Inflated got = codec::inflateInto(pieces, data);
    if (got.fault == codec::InflateFault::outOfMemory) return fail(GANG_TOO_LARGE_);
    if (!got.ok()) return fail("image data is not a valid zlib stream");
    const size_t rowLen = img.rowBytes();
    // Every row's filter byte and length first, so a damaged file fails before
    // any row is changed.
    for (size_t y = 0, pos = 0; y < h; ++y, pos += 1 + rowLen) {
      if (pos >= got.size || got.size - pos - 1 < rowLen) return fail("image data is cut short");
      if (data[pos] > 4) return fail("bad filter");
    }
    img.px = std::move(data);
    std::vector<uint8_t> rowA(rowLen, 0), rowB(depth == 16 ? rowLen : 0, 0);
    uint8_t* px = img.px.data();
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* src = px + y * (rowLen + 1) + 1;
      const int f = src[-1];
      uint8_t* dst = px + y * rowLen;
      if (depth == 8) {
        // dst lies y + 1 bytes before src, and byte i of the row is written
        // only after byte i of src is read, so the row unfilters as it moves.
        unfilter(f, dst, src, y == 0 ? rowA.data() : dst - rowLen, rowLen);
      } else {
        // 16-bit rows are unfiltered in PNG's byte order, so the previous row
        // is kept as read, apart from px.
        unfilter(f, rowB.data(), src, rowA.data(), rowLen);
        uint16_t* out = reinterpret_cast<uint16_t*>(dst);
        for (size_t i = 0; i < rowLen / 2; ++i) out[i] = be16(&rowB[2 * i]);
        std::swap(rowA, rowB);
      }
    }
    img.px.resize(*pxBytes);
  } else {
    // Every other layout is inflated a row at a time into a row buffer and
    // turned into pixels at once, so only the file and px are ever large.
    // When the data cannot hold every row, no px is made: the rows are still
    // read, to fail with the first fault in row order.
    const bool canFinish = need <= canHold;
    if (canFinish) {
      auto samples = gangBigBytes_(*pxBytes);
      if (!samples) return fail(GANG_TOO_LARGE_);
      img.px = std::move(*samples);
    }
    const auto stream = codec::makeStreamInflater(pieces, limit);
    // A fault the stream meets before `need` bytes outranks a bad filter
    // found earlier in the rows, as when the data is inflated whole first.
    auto badFilter = [&]() -> Failure {
      std::vector<uint8_t> sink(std::min<size_t>(limit, size_t{1} << 16));
      for (;;) {
        const codec::Inflated r = stream->read(sink);
        if (r.fault == codec::InflateFault::outOfMemory) return fail(GANG_TOO_LARGE_);
        if (!r.ok()) return fail("image data is not a valid zlib stream");
        if (r.size < sink.size()) return fail("bad filter");
      }
    };
    // Row buffers (filter byte first) as long as the longest row actually
    // present: a huge width with no rows must not allocate anything.
    uint64_t maxRowLen = 0;
    for (const Pass& p : passes) {
      if (passRows(p, h) > 0) maxRowLen = std::max(maxRowLen, (passCols(p, w) * fmt.channels * bits + 7) / 8);
    }
    std::vector<uint8_t> rowA(maxRowLen + 1, 0), rowB(maxRowLen + 1, 0);
    for (const Pass& p : passes) {
      const size_t cols = size_t(passCols(p, w)), rows = size_t(passRows(p, h));
      if (cols == 0 || rows == 0) continue;
      const size_t rowLen = size_t((uint64_t(cols) * fmt.channels * bits + 7) / 8);
      uint8_t* prev = rowA.data();
      uint8_t* cur = rowB.data();
      std::memset(prev, 0, rowLen + 1);
      for (size_t y = 0; y < rows; ++y) {
        const codec::Inflated r = stream->read(std::span<uint8_t>(cur, rowLen + 1));
        if (r.fault == codec::InflateFault::outOfMemory) return fail(GANG_TOO_LARGE_);
        if (!r.ok()) return fail("image data is not a valid zlib stream");
        if (r.size < rowLen + 1) return fail("image data is cut short");
        if (cur[0] > 4) return badFilter();
        unfilter(cur[0], cur + 1, cur + 1, prev + 1, rowLen);
        if (canFinish) {
          const size_t outIdx = ((p.row0 + y * p.rowStep) * size_t(w) + p.col0) * 4;
          if (bits == 16) {
            convertRow16(fmt, cur + 1, cols, img.px16() + outIdx, p.colStep);
          } else if (p.colStep == 1) {
            convertRow8<1>(fmt, cur + 1, cols, img.px8() + outIdx, 1);
          } else {
            convertRow8<0>(fmt, cur + 1, cols, img.px8() + outIdx, p.colStep);
          }
        }
        std::swap(prev, cur);
      }
    }
    if (!canFinish) return fail("image data is cut short");  // cannot happen: the data cannot hold the rows
    img.px.resize(*pxBytes);                                 // an image with no rows or columns has none
  }

  img.dpi = c.dpi;
  img.color = color;
  if (img.color && c.haveIccp) img.icc = std::vector<uint8_t>(c.iccp.begin(), c.iccp.end());
  img.srgb = c.srgb;
  return img;
}

Result<Image> decodeNamed(std::span<const uint8_t> bytes, uint8_t* writable, std::string_view name) {
  Result<Image> r = [&]() -> Result<Image> {
#if defined(__cpp_exceptions)
    try {
      return decode(bytes, writable);
    } catch (const std::bad_alloc&) {
      return fail(GANG_TOO_LARGE_);
    }
#else
    return decode(bytes, writable);
#endif
  }();
  if (r.ok()) return r;
  return fail(std::string(name) + ": " + r.error());
}

}  // namespace

Result<Image> gangDecode_(std::span<const uint8_t> bytes, std::string_view name) {
  return decodeNamed(bytes, nullptr, name);
}

Result<Image> gangDecodeConsuming_(std::span<uint8_t> bytes, std::string_view name) {
  return decodeNamed(bytes, bytes.data(), name);
}

}  // namespace korvu
