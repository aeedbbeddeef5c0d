// The zlib door: whole-buffer and streamed deflate, inflate with and without
// a size hint, and the stream operation published to the interface.
#include <gtest/gtest.h>

#include <numeric>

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
