// Reopening finished deflate streams so pieces join into one: the walk must
// land on the last block for every kind of block (stored, fixed, dynamic)
// that libdeflate or zlib writes, agree with zlib's own idea of where the
// last block starts, and refuse streams that are broken or cut short.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "codec.h"
#include "deflate_tail.h"

namespace korvu {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto& v : b) {
    seed = seed * 1664525u + 1013904223u;
    v = uint8_t(seed >> 24);
  }
  return b;
}

// RGBA rows with gradients, flat bands and grain, like a sheet's lines.
Bytes rows(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const size_t px = i / 4 % 1500;
    b[i] = (px / 90) % 3 == 0 ? uint8_t(40) : uint8_t(px / 6 + (i % 4) * 50 + (seed >> 30));
  }
  return b;
}

Bytes text(size_t n) {
  static const std::string words = "gang sheet film transfer design customer cut label filler ";
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(words[(i * 7 + i / 13) % words.size()]);
  return b;
}

// A raw deflate stream from libdeflate (through the engine's codec).
Bytes libdeflateRaw(const Bytes& in, int level) {
  const Bytes z = codec::deflateZlib(in, level);
  return Bytes(z.begin() + 2, z.end() - 4);
}

// A raw deflate stream from zlib with the given level and strategy.
Bytes zlibRaw(const Bytes& in, int level, int strategy) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, strategy);
  Bytes out(deflateBound(&zs, uLong(in.size())) + 16);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  return out;
}

// Inflates a raw deflate stream with zlib; `used` gets the bytes it read.
Bytes inflateRaw(const Bytes& in, size_t expect, size_t* used = nullptr, int* rcOut = nullptr) {
  z_stream zs{};
  inflateInit2(&zs, -15);
  Bytes out(expect + 1);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  out.resize(out.size() - zs.avail_out);
  if (used) *used = in.size() - zs.avail_in;
  if (rcOut) *rcOut = rc;
  inflateEnd(&zs);
  return out;
}

// Where zlib finds the last block's header and its end: inflating with
// Z_BLOCK stops after every block; a stop after a block not marked final is
// where the next header starts, and the stop after the final one is the end.
DeflateTail zlibTail(const Bytes& in, size_t expect) {
  z_stream zs{};
  inflateInit2(&zs, -15);
  Bytes out(expect + 1);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  DeflateTail tail;
  int rc = Z_OK;
  while (rc == Z_OK) {
    rc = inflate(&zs, Z_BLOCK);
    if (rc != Z_OK || !(zs.data_type & 128)) continue;
    const size_t at = (in.size() - zs.avail_in) * 8 - size_t(zs.data_type & 63);
    (zs.data_type & 64 ? tail.endBit : tail.lastHeaderBit) = at;
  }
  inflateEnd(&zs);
  EXPECT_EQ(rc, Z_STREAM_END);
  return tail;
}

struct Case {
  const char* name;
  Bytes (*make)(const Bytes&);
};

const Case kCompressors[] = {
    {"libdeflate 1", [](const Bytes& b) { return libdeflateRaw(b, 1); }},
    {"libdeflate 5", [](const Bytes& b) { return libdeflateRaw(b, 5); }},
    {"libdeflate 12", [](const Bytes& b) { return libdeflateRaw(b, 12); }},
    {"libdeflate 0 (stored)", [](const Bytes& b) { return libdeflateRaw(b, 0); }},
    {"zlib 6", [](const Bytes& b) { return zlibRaw(b, 6, Z_DEFAULT_STRATEGY); }},
    {"zlib fixed codes", [](const Bytes& b) { return zlibRaw(b, 6, Z_FIXED); }},
    {"zlib run-length", [](const Bytes& b) { return zlibRaw(b, 9, Z_RLE); }},
};

std::vector<std::pair<const char*, Bytes>> inputs() {
  return {{"empty", {}},
          {"one byte", {7}},
          {"zeros", zeros(3 << 20)},
          {"noise", noise(700000, 1)},
          {"rows", rows(2 << 20, 2)},
          {"text", text(500000)}};
}

TEST(DeflateTail, FindsTheLastBlockWhereZlibDoes) {
  for (const auto& [dataName, data] : inputs())
    for (const Case& c : kCompressors) {
      SCOPED_TRACE(std::string(c.name) + " of " + dataName);
      const Bytes s = c.make(data);
      const auto tail = findDeflateTail(s);
      ASSERT_TRUE(tail.has_value());
      // The stream ends within the byte after its last code: only padding follows.
      EXPECT_EQ((tail->endBit + 7) / 8, s.size());
      EXPECT_EQ(s[tail->lastHeaderBit / 8] >> (tail->lastHeaderBit % 8) & 1, 1) << "final mark";
      const DeflateTail zlib = zlibTail(s, data.size());
      EXPECT_EQ(tail->lastHeaderBit, zlib.lastHeaderBit);
      EXPECT_EQ(tail->endBit, zlib.endBit);
    }
}

TEST(DeflateTail, ReopenedPiecesJoinIntoOneStream) {
  const auto data = inputs();
  for (const Case& c : kCompressors) {
    SCOPED_TRACE(c.name);
    // Every input as a piece, in turn, the last one left final.
    Bytes joined, whole;
    for (size_t i = 0; i < data.size(); ++i) {
      Bytes piece = c.make(data[i].second);
      if (i + 1 < data.size()) {
        const size_t n = piece.size();
        piece.resize(n + kReopenRoom);
        const auto size = reopenDeflate(piece, n);
        ASSERT_TRUE(size.has_value()) << data[i].first;
        piece.resize(*size);
        // Ends as a sync flush does.
        ASSERT_GE(piece.size(), 4u);
        EXPECT_EQ(Bytes(piece.end() - 4, piece.end()), (Bytes{0, 0, 0xff, 0xff}));
      }
      joined.insert(joined.end(), piece.begin(), piece.end());
      whole.insert(whole.end(), data[i].second.begin(), data[i].second.end());
    }
    size_t used = 0;
    int rc = 0;
    EXPECT_EQ(inflateRaw(joined, whole.size(), &used, &rc), whole);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(used, joined.size());
  }
}

TEST(DeflateTail, RefusesBrokenOrShortStreams) {
  const Bytes good = libdeflateRaw(rows(300000, 3), 5);
  const Bytes stored = libdeflateRaw(text(1000), 0);
  Bytes badNlen = stored;
  badNlen[3] ^= 1;  // stored block: header byte, then LEN and NLEN
  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"nothing", {}},
      {"cut by a byte", Bytes(good.begin(), good.end() - 1)},
      {"cut in half", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
      {"reserved block type", {0x07, 0, 0, 0}},
      {"stored length and complement disagree", badNlen},
      {"stored block longer than the stream", Bytes(stored.begin(), stored.end() - 10)},
  };
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(findDeflateTail(bytes).has_value());
    Bytes copy = bytes;
    copy.resize(bytes.size() + kReopenRoom, 0xAA);
    EXPECT_FALSE(reopenDeflate(copy, bytes.size()).has_value());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), copy.begin())) << "left as it was";
  }
}

}  // namespace
}  // namespace korvu
