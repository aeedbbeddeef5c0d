// The zlib door: whole-buffer and streamed deflate, inflate with and without
// a size hint, and the stream operation published to the interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>

#include "codec.h"
#include "stream.h"

namespace korvu {
namespace {

std::vector<uint8_t> sample(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * i) >> 3);
  return v;
}

TEST(Codec, InflateRoundTripsWhateverTheHint) {
  const auto raw = sample(300000);
  const auto z = codec::deflateZlib(raw);
  for (size_t hint : {size_t(0), raw.size(), raw.size() - 1000, raw.size() + 1000, size_t(1)}) {
    auto r = codec::inflateZlib(z, hint);
    ASSERT_TRUE(r.ok()) << hint << ": " << r.error();
    EXPECT_EQ(*r, raw) << "hint " << hint;
  }
  // Bytes after the stream are ignored.
  auto trailing = z;
  trailing.insert(trailing.end(), {1, 2, 3});
  EXPECT_EQ(*codec::inflateZlib(trailing, raw.size()), raw);
}

TEST(Codec, DamagedStreamsFailWithOrWithoutHint) {
  const auto raw = sample(5000);
  auto z = codec::deflateZlib(raw);
  auto cut = z;
  cut.resize(z.size() - 5);
  auto badSum = z;
  badSum.back() ^= 1;
  const std::vector<uint8_t> notZlib = {1, 2, 3, 4, 5, 6};
  for (const std::vector<uint8_t>* in : std::initializer_list<const std::vector<uint8_t>*>{&cut, &badSum, &notZlib}) {
    EXPECT_FALSE(codec::inflateZlib(*in, 0).ok());
    EXPECT_FALSE(codec::inflateZlib(*in, raw.size()).ok());
  }
  EXPECT_FALSE(codec::inflateZlib({}, 0).ok());
}

// A stream handed out `most` bytes at a time from one reused buffer, so a
// piece is gone once the next is asked for.
class ReusedPieces final : public codec::InflateInput {
 public:
  ReusedPieces(const std::vector<uint8_t>& bytes, size_t most) : bytes_(bytes), piece_(most) {}
  std::span<const uint8_t> next() override {
    std::fill(piece_.begin(), piece_.end(), 0xA5);
    const size_t n = std::min(piece_.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + long(at_), n, piece_.begin());
    at_ += n;
    return std::span<const uint8_t>(piece_).first(n);
  }
  bool lasting() const override { return false; }

 private:
  const std::vector<uint8_t>& bytes_;
  std::vector<uint8_t> piece_;
  size_t at_ = 0;
};

TEST(Codec, StreamReadsNeedNeitherOldPiecesNorOldOutput) {
  // Far-back matches cross every read: what each read wrote is overwritten
  // before the next, and each input piece is gone once the next is asked for.
  const auto raw = sample(400000);
  const auto z = codec::deflateZlib(raw, 9);
  for (size_t most : {size_t(1), size_t(1000), z.size()}) {
    for (size_t step : {size_t(1), size_t(777), size_t(65536)}) {
      ReusedPieces input(z, most);
      const auto stream = codec::makeStreamInflater(input, raw.size() + 10);
      std::vector<uint8_t> out(step), got;
      for (;;) {
        const codec::Inflated r = stream->read(out);
        ASSERT_TRUE(r.ok()) << most << "/" << step;
        got.insert(got.end(), out.begin(), out.begin() + long(r.size));
        std::fill(out.begin(), out.end(), 0x5A);
        if (r.size < step) break;
      }
      EXPECT_TRUE(got == raw) << "pieces of " << most << ", reads of " << step;
    }
  }
}

TEST(Codec, StreamFaultsAndLimit) {
  const auto raw = sample(100000);
  const auto z = codec::deflateZlib(raw);
  auto cut = z;
  cut.resize(z.size() / 2);
  auto damaged = z;
  damaged[z.size() - 20] ^= 0xff;
  damaged[z.size() - 19] ^= 0x3c;
  auto badSum = z;
  badSum.back() ^= 1;
  struct Case {
    std::string what;
    const std::vector<uint8_t>& in;
    size_t limit;
    codec::InflateFault fault;
    size_t size;  // for a whole read
  };
  const std::vector<Case> cases = {
      {"whole", z, raw.size() * 2, codec::InflateFault::none, raw.size()},
      {"limit stops it", z, 1000, codec::InflateFault::none, 1000},
      {"damage past the limit is not met", damaged, 1000, codec::InflateFault::none, 1000},
      {"damage before the limit", damaged, raw.size(), codec::InflateFault::corrupt, 0},
      {"cut short", cut, raw.size(), codec::InflateFault::cutShort, 0},
      {"wrong checksum at the end", badSum, raw.size() * 2, codec::InflateFault::corrupt, 0},
      {"the checksum is past the limit", badSum, raw.size(), codec::InflateFault::none, raw.size()},
  };
  for (const auto& c : cases) {
    for (size_t most : {size_t(7), c.in.size()}) {
      ReusedPieces input(c.in, most);
      const auto stream = codec::makeStreamInflater(input, c.limit);
      std::vector<uint8_t> out(raw.size() * 2);
      const codec::Inflated r = stream->read(out);
      EXPECT_EQ(int(r.fault), int(c.fault)) << c.what << ", pieces of " << most;
      if (c.fault == codec::InflateFault::none) {
        EXPECT_EQ(r.size, c.size) << c.what;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(r.size), raw.begin())) << c.what;
      }
    }
  }
}

TEST(Codec, StreamDamageIsFoundAtTheSamePlaceHoweverItIsRead) {
  // ISA-L inflates ahead of a small read in a buffer of its own; the bytes
  // before the damage it finds there must still come out, or the damage would
  // seem earlier to small reads than to large ones. (Those bytes need not be
  // the original's: damage can decode for a while before it shows.)
  // A stream (found by fuzzing) that gives 47 bytes, then an invalid code.
  const std::vector<uint8_t> damaged = {0x78, 0xda, 0x63, 0x58, 0xc7, 0x20, 0xc5, 0x60, 0xc2, 0xc0, 0xc0, 0xe0, 0xcb,
                                        0x60, 0xcc, 0xb0, 0x8b, 0x97, 0x41, 0x25, 0x8b, 0xe1, 0x80, 0x0f, 0x43, 0xe3,
                                        0x46, 0x5d, 0x86, 0x9f, 0x18, 0xec, 0xac, 0x7f, 0xbe, 0x63, 0xf8, 0xfa, 0x7d,
                                        0xbe, 0x36, 0x83, 0xa7, 0xc9, 0xfa, 0x76, 0x00, 0xdc, 0x33, 0x0d, 0x85};
  std::optional<std::vector<uint8_t>> first;
  for (size_t most : {size_t(1), size_t(13), damaged.size()}) {
    for (size_t step : {size_t(1), size_t(3), size_t(1000), size_t(1) << 20}) {
      ReusedPieces input(damaged, most);
      const auto stream = codec::makeStreamInflater(input, 1000);
      std::vector<uint8_t> out(step), got;
      codec::InflateFault fault = codec::InflateFault::none;
      for (;;) {
        const codec::Inflated r = stream->read(out);
        got.insert(got.end(), out.begin(), out.begin() + long(r.size));
        if (!r.ok() || r.size < step) {
          fault = r.fault;
          break;
        }
      }
      EXPECT_EQ(int(fault), int(codec::InflateFault::corrupt)) << most << "/" << step;
      EXPECT_EQ(got.size(), 47u) << "pieces of " << most << ", reads of " << step;
      if (!first) first = got;
      EXPECT_TRUE(got == *first) << "pieces of " << most << ", reads of " << step << ": " << got.size()
                                 << " bytes, not " << first->size();
    }
  }
}

TEST(Codec, StreamRefusesADistanceBeforeItsStart) {
  // A stream (found by fuzzing) whose 16th byte copies from before the
  // stream's start: invalid however it is read, after the same 15 bytes.
  const std::vector<uint8_t> z = {0x78, 0xda, 0x63, 0x58, 0xc7, 0x20, 0xc5, 0x60, 0xc2, 0xc0, 0xc0, 0xe0, 0xcb,
                                  0x60, 0xcc, 0xb0, 0x8b, 0x97, 0xce, 0xd5, 0x98, 0x00, 0x00, 0x00, 0x33, 0x49,
                                  0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x58, 0xc7, 0x20, 0xc5, 0x60, 0xc2, 0xc0,
                                  0xc0, 0xe0, 0xcb, 0x60, 0xcc, 0xb0, 0x8b, 0x97, 0x41, 0x25, 0x8b, 0xe1};
  for (size_t most : {size_t(1), size_t(7), z.size()}) {
    for (size_t step : {size_t(1), size_t(1000)}) {
      ReusedPieces input(z, most);
      const auto stream = codec::makeStreamInflater(input, 1000);
      std::vector<uint8_t> out(step);
      size_t total = 0;
      codec::InflateFault fault = codec::InflateFault::none;
      for (;;) {
        const codec::Inflated r = stream->read(out);
        total += r.size;
        if (!r.ok() || r.size < step) {
          fault = r.fault;
          break;
        }
      }
      EXPECT_EQ(int(fault), int(codec::InflateFault::corrupt)) << most << "/" << step;
      EXPECT_EQ(total, 15u) << "pieces of " << most << ", reads of " << step;
    }
  }
}

TEST(Codec, DeflaterFedInPiecesMakesOneStream) {
  const auto raw = sample(1 << 20);
  auto d = codec::makeDeflater(6);
  std::vector<uint8_t> out;
  auto sink = [&](std::span<const uint8_t> s) { out.insert(out.end(), s.begin(), s.end()); };
  for (size_t pos = 0; pos < raw.size(); pos += 77777)
    d->write(std::span(raw).subspan(pos, std::min<size_t>(77777, raw.size() - pos)), sink);
  d->finish(sink);
  EXPECT_EQ(*codec::inflateZlib(out), raw);
}

TEST(Stream, DirectionsAndFormat) {
  const auto raw = sample(1000);
  auto z = gangStream_("out", "deflate", raw);
  ASSERT_TRUE(z.ok());
  auto back = gangStream_("in", "deflate", *z);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, raw);
  EXPECT_FALSE(gangStream_("in", "deflate", raw).ok());
  EXPECT_FALSE(gangStream_("in", "gzip", *z).ok());
}

}  // namespace
}  // namespace korvu
