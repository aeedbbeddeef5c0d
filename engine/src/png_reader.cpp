// The PNG reader. The file is read front to back once: the chunks before the
// image data are kept, the image data (its IDAT pieces as they come) is
// inflated a piece at a time straight into rows, only as far as the last row,
// and the chunks after it are read for what they describe. Neither the file
// nor the inflated data is ever held whole beside the pixels.
//
// A file whose IHDR, PLTE, tRNS or iCCP comes after its image data starts (or
// whose first pass fails in a way a later chunk could change) is read a second
// time: once for all of its chunks, once for the rows. Such files break the
// PNG standard's order, and the two passes give them exactly the result of a
// reader that saw every chunk first.
#include "png_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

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

// The chunks read so far; of each kind the last one counts.
struct Meta {
  std::vector<uint8_t> ihdr, plte, trns, iccp;
  bool haveIhdr = false, havePlte = false, haveTrns = false, haveIccp = false;
  uint64_t iccpSize = 0;  // its data's size; the data is kept only up to GANG_ICC_KEEP_MAX_
  bool srgb = false;
  std::optional<double> dpi;
  bool sawIdat = false;
  uint64_t idatBytes = 0;  // all IDAT data, when every chunk has been read
};

// Reads up to n bytes into dst; the count is less only at the end.
size_t readUpTo(ByteSource& s, uint8_t* dst, size_t n) {
  size_t got = 0;
  while (got < n) {
    const auto p = s.take(n - got);
    if (p.empty()) break;
    std::memcpy(dst + got, p.data(), p.size());
    got += p.size();
  }
  return got;
}

struct ChunkHead {
  std::array<char, 4> type;
  uint64_t len;  // of its data as far as the file holds it
  bool is(const char* t) const { return std::memcmp(type.data(), t, 4) == 0; }
};

// The next chunk's length and type, or none when fewer than 8 bytes are left.
std::optional<ChunkHead> nextChunk(ByteSource& s) {
  uint8_t h[8];
  if (readUpTo(s, h, 8) < 8) return std::nullopt;
  ChunkHead c;
  std::memcpy(c.type.data(), h + 4, 4);
  c.len = std::min<uint64_t>(be32(h), s.remaining());
  return c;
}

std::vector<uint8_t> readData(ByteSource& s, uint64_t n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  v.resize(readUpTo(s, v.data(), v.size()));
  return v;
}

// IHDR, PLTE, tRNS and iCCP decide how rows become pixels (or whether they
// can be decoded at all).
bool shapesRows(const ChunkHead& c) { return c.is("IHDR") || c.is("PLTE") || c.is("tRNS") || c.is("iCCP"); }

// Reads a chunk other than IDAT and IEND into `m` (or passes over it), up to
// its CRC.
void collect(ByteSource& s, const ChunkHead& c, Meta& m) {
  if (c.is("IHDR")) {
    m.ihdr = readData(s, std::min<uint64_t>(c.len, 64)), m.haveIhdr = true;
    s.skip(c.len - std::min<uint64_t>(c.len, 64));
  } else if (c.is("PLTE")) {
    // 256 entries at most, and as many transparencies: the rest is never read.
    m.plte = readData(s, std::min<uint64_t>(c.len, 768)), m.havePlte = true;
    s.skip(c.len - m.plte.size());
  } else if (c.is("tRNS")) {
    m.trns = readData(s, std::min<uint64_t>(c.len, 256)), m.haveTrns = true;
    s.skip(c.len - m.trns.size());
  } else if (c.is("iCCP")) {
    m.haveIccp = true, m.iccpSize = c.len;
    if (c.len <= GANG_ICC_KEEP_MAX_) {
      m.iccp = readData(s, c.len);
      m.iccpSize = m.iccp.size();
    } else {
      m.iccp.clear();
      s.skip(c.len);
    }
  } else if (c.is("sRGB")) {
    m.srgb = true;
    s.skip(c.len);
  } else if (c.is("pHYs")) {
    // Only a resolution in metres is a DPI; other units leave it as it was.
    const auto data = readData(s, std::min<uint64_t>(c.len, 9));
    s.skip(c.len - data.size());
    if (data.size() >= 9 && data[8] == 1) m.dpi = std::floor(double(be32(data.data())) * 0.0254 * 10 + 0.5) / 10;
  } else {
    s.skip(c.len);
  }
}

// Every chunk from here to IEND (or the end of the file) into `m`.
void collectAll(ByteSource& s, Meta& m) {
  while (const auto c = nextChunk(s)) {
    if (c->is("IEND")) break;
    if (c->is("IDAT")) {
      m.sawIdat = true, m.idatBytes += c->len;
      s.skip(c->len);
    } else {
      collect(s, *c, m);
    }
    s.skip(4);  // the CRC
  }
}

// The image data, a piece at a time: the IDAT chunks' data in file order, the
// chunks between and after them read into `m` as they pass (when given).
class IdatInput final : public codec::InflateInput {
 public:
  // `s` is at the data of the first IDAT, `len` bytes long.
  IdatInput(ByteSource& s, Meta* m, uint64_t len) : s_(s), m_(m), left_(len) {}

  std::span<const uint8_t> next() override {
    for (;;) {
      if (left_ > 0) {
        const auto p = s_.take(size_t(std::min<uint64_t>(left_, SIZE_MAX)));
        if (p.empty()) {
          left_ = 0, ended_ = true;  // the file ends inside the chunk
          return {};
        }
        left_ -= p.size();
        return p;
      }
      if (ended_) return {};
      s_.skip(4);  // the CRC
      const auto c = nextChunk(s_);
      if (!c || c->is("IEND")) {
        ended_ = true;
        return {};
      }
      if (c->is("IDAT")) {
        left_ = c->len;
      } else {
        pass(*c);
      }
    }
  }
  bool lasting() const override { return s_.lasting(); }

  // Reads what is left of the file (image data past the last row is passed
  // over unread).
  void finish() {
    s_.skip(left_);
    left_ = 0;
    while (!ended_) {
      s_.skip(4);
      const auto c = nextChunk(s_);
      if (!c || c->is("IEND")) break;
      if (c->is("IDAT")) {
        s_.skip(c->len);
      } else {
        pass(*c);
      }
    }
    ended_ = true;
  }

  // A chunk that decides how rows decode came after the image data started.
  bool late() const { return late_; }

 private:
  void pass(const ChunkHead& c) {
    if (m_ && shapesRows(c)) late_ = true;
    if (m_ && !shapesRows(c)) {
      collect(s_, c, *m_);
    } else {
      s_.skip(c.len);
    }
  }
  ByteSource& s_;
  Meta* m_;
  uint64_t left_;
  bool ended_ = false;
  bool late_ = false;
};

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

Format makeFormat(int type, int bits, const Meta& c) {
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

// What the header says and what decoding it takes.
struct Plan {
  uint32_t w = 0, h = 0;
  int bits = 8, type = 0;
  bool interlaced = false;
  bool color = true;
  Format fmt;
  std::span<const Pass> passes;
  uint64_t need = 0;  // scan-line bytes of every pass, filter bytes included
  size_t pxBytes = 0;
};

// The checks made before any image data is read, in the order their texts
// take precedence, on the chunks as far as they have been read.
Result<Plan> planOf(const Meta& c) {
  if (!c.haveIhdr) return fail("no image header");
  if (c.ihdr.size() < 13) return fail("image header is too short");
  Plan p;
  p.w = be32(c.ihdr.data());
  p.h = be32(c.ihdr.data() + 4);
  p.bits = c.ihdr[8];
  p.type = c.ihdr[9];
  p.interlaced = c.ihdr[12] == 1;
  if (!allowedDepth(p.type, p.bits)) return fail("unsupported PNG type");
  if (p.type == 3 && !c.havePlte) return fail("palette missing");
  // The profile is kept whole (the sheet embeds it); one this large is no
  // real profile, and keeping it would let a file's size, not its image,
  // decide what every later step holds and writes.
  p.color = !(p.type == 0 || p.type == 4);
  if (p.color && c.haveIccp && c.iccpSize > GANG_ICC_KEEP_MAX_) return fail("colour profile is too large");

  p.fmt = makeFormat(p.type, p.bits, c);
  p.passes = p.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(&kPlain, 1);
  for (const Pass& pass : p.passes) {
    const uint64_t cols = passCols(pass, p.w), rows = passRows(pass, p.h);
    if (cols == 0 || rows == 0) continue;
    p.need += ((cols * p.fmt.channels * p.bits + 7) / 8 + 1) * rows;  // < 2^63: cols, rows < 2^32
  }
  const auto pxBytes = gangPxBytes_(p.w, p.h, p.bits == 16 ? 16 : 8);
  if (!pxBytes || p.need > std::numeric_limits<size_t>::max()) return fail(GANG_TOO_LARGE_);
  p.pxBytes = *pxBytes;
  if (!c.sawIdat) return fail("no image data");
  return p;
}

// The rows of the image data into pixels. `compressed` is at least the size
// of the image data: deflate expands at most about 1032:1, so a header
// claiming more rows than its data could hold gets buffers for what the data
// can give, and is then found cut short, without touching memory for rows
// that cannot exist.
Result<Image> decodeRows(const Plan& p, codec::InflateInput& input, uint64_t compressed) {
  const uint32_t w = p.w, h = p.h;
  const int bits = p.bits;
  const Format& fmt = p.fmt;
  const uint64_t canHold = compressed > (UINT64_MAX - 4096) / 1032 ? UINT64_MAX : compressed * 1032 + 4096;
  const size_t limit = size_t(std::min(p.need, canHold));

  const int depth = bits == 16 ? 16 : 8;
  const size_t bpp = std::max<size_t>(1, size_t(fmt.channels * bits / 8));
  const Unfilter unfilter = gangUnfilterFor_(bpp);
  Image img;
  img.w = w, img.h = h, img.depth = depth;
  if (!p.interlaced && p.type == 6 && w > 0 && h > 0) {
    // RGBA scan lines are as long as the pixel rows plus a filter byte each, so
    // the image data is inflated straight into what becomes px, exactly as far
    // as the last row and no further: whatever the stream holds after it is
    // never inflated, so time and memory follow the image, not the stream.
    // Each row moves down over the filter bytes as it is unfiltered, as soon
    // as it is inflated (still in cache), and no second full-size buffer is
    // ever touched.
    auto buffer = gangBigBytes_(limit);
    if (!buffer) return fail(GANG_TOO_LARGE_);
    std::vector<uint8_t>& data = *buffer;
    const size_t rowLen = img.rowBytes(), lineLen = rowLen + 1;
    // Made with the first whole row, so a header's width the data does not
    // back never sizes them.
    std::vector<uint8_t> rowA, rowB;
    uint8_t* px = data.data();
    size_t y = 0;  // rows done
    bool badFilter = false;
    const codec::Inflated got = codec::inflateInto(input, data, [&](size_t inflated) {
      if (y == 0 && lineLen <= inflated && rowA.empty()) {
        rowA.assign(rowLen, 0);
        rowB.assign(depth == 16 ? rowLen : 0, 0);
      }
      // Once a bad filter is found no more rows change, but the stream is
      // still read to its end: damage in it outranks the filter.
      for (; !badFilter && y < h && (y + 1) * lineLen <= inflated; ++y) {
        const uint8_t* src = px + y * lineLen + 1;
        const int f = src[-1];
        if (f > 4) {
          badFilter = true;
          break;
        }
        uint8_t* dst = px + y * rowLen;
        if (depth == 8) {
          // dst lies y bytes before src, and byte i of the row is written
          // only after byte i of src is read, so the row unfilters as it
          // moves; the inflater writes only past `inflated`.
          unfilter(f, dst, src, y == 0 ? rowA.data() : dst - rowLen, rowLen);
        } else {
          // 16-bit rows are unfiltered in PNG's byte order, so the previous
          // row is kept as read, apart from px.
          unfilter(f, rowB.data(), src, rowA.data(), rowLen);
          uint16_t* out = reinterpret_cast<uint16_t*>(dst);
          for (size_t i = 0; i < rowLen / 2; ++i) out[i] = be16(&rowB[2 * i]);
          std::swap(rowA, rowB);
        }
      }
    });
    if (got.fault == codec::InflateFault::outOfMemory) return fail(GANG_TOO_LARGE_);
    if (!got.ok()) return fail("image data is not a valid zlib stream");
    if (badFilter) return fail("bad filter");
    if (y < h) return fail("image data is cut short");
    img.px = std::move(data);
    img.px.resize(p.pxBytes);
    return img;
  }
  // Every other layout is inflated a row at a time into a row buffer and
  // turned into pixels at once, so only px is ever large. When the data
  // cannot hold every row, no px is made: the rows are still read, to fail
  // with the first fault in row order.
  const bool canFinish = p.need <= canHold;
  if (canFinish) {
    auto samples = gangBigBytes_(p.pxBytes);
    if (!samples) return fail(GANG_TOO_LARGE_);
    img.px = std::move(*samples);
  }
  const auto stream = codec::makeStreamInflater(input, limit);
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
  for (const Pass& pass : p.passes) {
    if (passRows(pass, h) > 0) maxRowLen = std::max(maxRowLen, (passCols(pass, w) * fmt.channels * bits + 7) / 8);
  }
  std::vector<uint8_t> rowA(maxRowLen + 1, 0), rowB(maxRowLen + 1, 0);
  for (const Pass& pass : p.passes) {
    const size_t cols = size_t(passCols(pass, w)), rows = size_t(passRows(pass, h));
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
        const size_t outIdx = ((pass.row0 + y * pass.rowStep) * size_t(w) + pass.col0) * 4;
        if (bits == 16) {
          convertRow16(fmt, cur + 1, cols, img.px16() + outIdx, pass.colStep);
        } else if (pass.colStep == 1) {
          convertRow8<1>(fmt, cur + 1, cols, img.px8() + outIdx, 1);
        } else {
          convertRow8<0>(fmt, cur + 1, cols, img.px8() + outIdx, pass.colStep);
        }
      }
      std::swap(prev, cur);
    }
  }
  if (!canFinish) return fail("image data is cut short");  // cannot happen: the data cannot hold the rows
  img.px.resize(p.pxBytes);                                // an image with no rows or columns has none
  return img;
}

Result<Image> guardedRows(const Plan& p, codec::InflateInput& input, uint64_t compressed) {
#if defined(__cpp_exceptions)
  try {
    return decodeRows(p, input, compressed);
  } catch (const std::bad_alloc&) {
    return fail(GANG_TOO_LARGE_);
  }
#else
  return decodeRows(p, input, compressed);
#endif
}

void describe(Image& img, const Meta& m) {
  img.dpi = m.dpi;
  if (img.color && m.haveIccp) img.icc = m.iccp;
  img.srgb = m.srgb;
}

// Reads `s` (just past its signature) in one pass, the chunks into `m` as
// they come. Sets `again` when the result might differ from that of a reader
// that saw every chunk first; the result is then to be thrown away.
Result<Image> onePass(ByteSource& s, Meta& m, bool& again) {
  std::optional<ChunkHead> c;
  while ((c = nextChunk(s)) && !c->is("IEND") && !c->is("IDAT")) {
    collect(s, *c, m);
    s.skip(4);
  }
  m.sawIdat = c && c->is("IDAT");
  auto plan = planOf(m);
  if (!plan) {
    // Without image data every chunk has been read, and the failure stands;
    // with it, a chunk further on could still change the verdict.
    again = m.sawIdat;
    return fail(plan.error());
  }
  // The rest of the file bounds the image data's size.
  IdatInput input(s, &m, c->len);
  auto img = guardedRows(*plan, input, s.remaining());
  input.finish();
  // Buffers sized by the rest of the file rather than by the image data
  // alone may be refused where smaller ones would not.
  again = input.late() || (!img && img.error() == GANG_TOO_LARGE_);
  if (img) {
    img->color = plan->color;
    describe(*img, m);
  }
  return img;
}

// Reads `s` (just past its signature) with every chunk already known.
Result<Image> secondPass(ByteSource& s, const Meta& m) {
  auto plan = planOf(m);
  if (!plan) return fail(plan.error());
  std::optional<ChunkHead> c;
  while ((c = nextChunk(s)) && !c->is("IEND") && !c->is("IDAT")) {
    s.skip(c->len + 4);
  }
  if (!c || !c->is("IDAT")) return fail("no image data");  // only if the file changed between the passes
  IdatInput input(s, nullptr, c->len);
  auto img = guardedRows(*plan, input, m.idatBytes);
  if (img) {
    img->color = plan->color;
    describe(*img, m);
  }
  return img;
}

Result<Image> decode(ByteSource& s) {
  uint8_t sig[8];
  if (readUpTo(s, sig, 8) < 8 || std::memcmp(sig, kSignature, 8) != 0) return fail("not a PNG file");
  bool again = false;
  Meta first;
  auto img = onePass(s, first, again);
  if (!again || !s.rewind()) return img;
  s.skip(8);
  Meta all;
  collectAll(s, all);
  if (!s.rewind()) return img;
  s.skip(8);
  return secondPass(s, all);
}

}  // namespace

Result<Image> gangDecodeSource_(ByteSource& source, std::string_view name) {
  Result<Image> r = [&]() -> Result<Image> {
#if defined(__cpp_exceptions)
    try {
      return decode(source);
    } catch (const std::bad_alloc&) {
      return fail(GANG_TOO_LARGE_);
    }
#else
    return decode(source);
#endif
  }();
  if (!source.failure().empty()) return fail(source.failure());
  if (r.ok()) return r;
  return fail(std::string(name) + ": " + r.error());
}

Result<Image> gangDecode_(std::span<const uint8_t> bytes, std::string_view name) {
  MemorySource source(bytes);
  return gangDecodeSource_(source, name);
}

}  // namespace korvu
