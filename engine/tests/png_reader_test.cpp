// The reader against libspng over every colour type, bit depth and interlace,
// and the reader's own rules (failures, pHYs, keys, palettes, chunks).
#include <gtest/gtest.h>
#include <spng.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "chopped_source.h"
#include "file_read.h"
#include "png_reader.h"
#include "png_writer.h"

namespace korvu {
namespace {

using testpng::PngFixture;
using Bytes = std::vector<uint8_t>;
using testsrc::ChoppedSource;

// libspng's RGBA at the reader's depth (16-bit samples host-endian), or none.
std::optional<Bytes> reference(const Bytes& file, int depth) {
  // CRC_USE for both critical and ancillary chunks makes libspng go on past a checksum mismatch
  // and use the chunk's data, so a wrong CRC alone does not leave the reference empty.
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
  spng_set_png_buffer(ctx, file.data(), file.size());
  const int fmt = depth == 16 ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  size_t n = 0;
  Bytes out;
  // The size call also parses the header, so a file libspng rejects there never reaches the
  // decode. Both failures fall through to the one spng_ctx_free below, which must run on either
  // path.
  bool ok = spng_decoded_image_size(ctx, fmt, &n) == 0;
  if (ok) {
    out.resize(n);
    // SPNG_DECODE_TRNS turns tRNS into alpha, for colour keys as well as palettes. Without it,
    // images with transparency would come back opaque and the comparison would fail.
    ok = spng_decode_image(ctx, out.data(), n, fmt, SPNG_DECODE_TRNS) == 0;
  }
  spng_ctx_free(ctx);
  if (!ok) return std::nullopt;
  return out;
}

// The file decoded through every kind of source: whole in memory, handed out
// 1 and 7 bytes at a time, and read from disk 3 bytes at a time. Each gives
// "ok" and the samples, or the failure text; all must agree.
std::vector<std::pair<std::string, std::string>> decodedEveryWay(const Bytes& file) {
  // The samples go into the string by iterator pair, so zero bytes are kept and == compares the
  // whole image. The "ok " prefix keeps a decoded image apart from a failure text.
  auto text = [](const Result<Image>& r) {
    return r.ok() ? "ok " + std::string(r->px.begin(), r->px.end()) : r.error();
  };
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("memory", text(gangDecode_(file, "t.png")));
  for (size_t most : {1, 7}) {
    ChoppedSource chopped(file, most);
    out.emplace_back("pieces of " + std::to_string(most), text(gangDecodeSource_(chopped, "t.png")));
  }
  // The process id keeps test processes that run at the same time from overwriting each other's
  // file.
  const auto path = std::filesystem::temp_directory_path() / ("korvu-reader-" + std::to_string(::getpid()) + ".png");
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before it is opened for reading below.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  auto source = openFileSource(path.string(), MAX_FILE_BYTES, 3);
  EXPECT_TRUE(source.ok()) << source.error();
  // If the open failed, the expectation above has already recorded it. No "file" entry is added,
  // and the callers simply compare fewer results.
  if (source) out.emplace_back("file", text(gangDecodeSource_(**source, "t.png")));
  std::filesystem::remove(path);
  return out;
}

// Decodes a file that is expected to be good. A failure is recorded without stopping the test, and
// the caller gets a default Image, so later checks on size or samples may fail as well.
Image mustDecode(const Bytes& file) {
  auto r = gangDecode_(file, "t.png");
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? std::move(*r) : Image{};
}

// Builds a fixture that depends only on its arguments: the same seed gives the same palette, and
// the tests rely on being able to repeat an image. Only type 3 gets a palette and transparency
// here; for other types the caller sets tRNS where it wants a key.
PngFixture made(uint32_t w, uint32_t h, int type, int bits, bool interlace, uint32_t seed) {
  PngFixture s;
  s.w = w, s.h = h, s.type = type, s.bits = bits, s.interlace = interlace;
  if (type == 3) {
    // Gives 2, 4 and 16 entries at 1, 2 and 4 bits, but 200 rather than 256 at 8 bits, so an 8-bit
    // palette is shorter than its indices could address. The last index, entries - 1, is passed on
    // to the sample generator below.
    const int entries = std::min(1 << bits, 200);
    s.plte = Bytes(size_t(entries) * 3);
    for (size_t i = 0; i < s.plte->size(); ++i) (*s.plte)[i] = uint8_t(i * 37 + seed);
    s.trns = Bytes(size_t(entries / 2));  // shorter than the palette
    // The values wrap at 256: the first four alphas are 0, 91, 182 and 17 (273 - 256). With 200
    // colours there are 100 alphas, and the other 100 entries have to come out opaque.
    for (size_t i = 0; i < s.trns->size(); ++i) (*s.trns)[i] = uint8_t(i * 91);
    s.samples = testpng::randomSamples(w, h, type, bits, seed, entries - 1);
  } else {
    s.samples = testpng::randomSamples(w, h, type, bits, seed);
  }
  return s;
}

// Covers 15 pairs of type and depth, each plain and interlaced, in six sizes and two variants: 360
// images. Each is compared with libspng byte for byte, first decoded whole and then from small
// pieces.
TEST(PngReader, MatchesLibspngForEveryTypeDepthAndInterlace) {
  const std::vector<std::pair<int, std::vector<int>>> types = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  // Widths 1, 3, 17 and 33 make rows of 1, 2 and 4-bit samples end partway through a byte. With
  // interlace, 8 × 1 leaves passes 3, 5 and 7 empty and 1 × 13 leaves passes 2, 4 and 6 empty, and
  // an empty pass has no filter bytes at all.
  const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{1, 1}, {3, 3}, {17, 9}, {33, 20}, {8, 1}, {1, 13}};
  uint32_t seed = 1;
  for (const auto& [type, depths] : types) {
    for (int bits : depths) {
      for (bool interlace : {false, true}) {
        for (auto [w, h] : sizes) {
          for (int variant = 0; variant < 2; ++variant) {
            // The seed moves on for every image, so the two variants of one size hold different
            // samples as well as different chunk layouts.
            PngFixture s = made(w, h, type, bits, interlace, ++seed);
            s.idatPieces = variant ? 3 : 1;
            // A colour key exists only for grey and RGB. Types 4 and 6 carry their own alpha, and
            // type 3 already has per-entry alphas from made().
            if (variant && (type == 0 || type == 2)) {
              // Key = the first pixel, so it certainly occurs.
              Bytes key;
              // tRNS holds two bytes per channel, high byte first, even for samples of 8 bits or
              // fewer. An 8-bit grey of 200 becomes the bytes 0, 200, and an RGB key takes six
              // bytes.
              for (int c = 0; c < testpng::channelsOf(type); ++c) {
                key.push_back(uint8_t(s.samples[c] >> 8));
                key.push_back(uint8_t(s.samples[c]));
              }
              s.trns = key;
            }
            const Bytes file = testpng::writePng(s);
            SCOPED_TRACE(testing::Message() << "type " << type << " bits " << bits << " interlace " << interlace << " "
                                            << w << "x" << h << " variant " << variant);
            const Image img = mustDecode(file);
            // Anything below 16 bits is widened to 8, so a 1-bit image also reports depth 8.
            const int depth = bits == 16 ? 16 : 8;
            ASSERT_EQ(img.w, w);
            ASSERT_EQ(img.h, h);
            ASSERT_EQ(img.depth, depth);
            // The flag follows the colour type and not the pixels: a palette image counts as
            // colour whatever its entries hold.
            EXPECT_EQ(img.color, type != 0 && type != 4);
            const auto ref = reference(file, depth);
            // Has to stop the test here, because the reference is dereferenced on the next line.
            ASSERT_TRUE(ref.has_value());
            ASSERT_EQ(img.px, *ref);
            // Read a few bytes at a time, every chunk and row boundary falls
            // inside a piece somewhere: the same.
            ChoppedSource chopped(file, 5);
            auto pieces = gangDecodeSource_(chopped, "t.png");
            ASSERT_TRUE(pieces.ok()) << pieces.error();
            ASSERT_EQ(pieces->px, *ref);
          }
        }
      }
    }
  }
}

TEST(PngReader, ImageDataSplitAnyWayDecodesTheSameFromEverySource) {
  using testpng::Chunk;
  const PngFixture s = made(6, 5, 6, 8, false, 41);
  const Bytes hdr = testpng::ihdr(6, 5, 8, 6, false);
  const Bytes lines = testpng::scanLines(s);
  const Bytes z = testpng::zlib(lines);
  const std::string want = "ok " + [&] {
    const Image img = mustDecode(testpng::writePng(s));
    return std::string(img.px.begin(), img.px.end());
  }();
  // Cuts are end offsets into the data and must not decrease, as each piece starts where the last
  // one ended. A repeated offset gives an empty IDAT, and an offset past the end is clamped. Cuts
  // {0, 0, 3, 3, 9, size} give lengths 0, 0, 3, 0, 6, the rest, and 0, because the data's size is
  // always added as the last cut.
  auto split = [&](const Bytes& data, std::vector<size_t> cuts) {
    std::vector<Chunk> cs = {{"IHDR", hdr}};
    size_t at = 0;
    cuts.push_back(data.size());
    for (size_t cut : cuts) {
      cs.push_back({"IDAT", Bytes(data.begin() + long(at), data.begin() + long(std::min(cut, data.size())))});
      at = std::min(cut, data.size());
    }
    cs.push_back({"IEND", {}});
    return testpng::fromChunks(cs);
  };
  // Cuts at 1 to size - 1, plus the final one split() adds, make one IDAT for each byte of the
  // stream.
  std::vector<size_t> everyByte(z.size() - 1);
  for (size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = i + 1;
  Bytes endsInChunk = split(z, {10});
  // The sum is the signature (8), the whole IHDR chunk (25), the first IDAT with its 10 bytes (12
  // + 10), the second IDAT's length and type (8) and 5 bytes of its data. The inflater therefore
  // gets 15 bytes of an unfinished stream.
  endsInChunk.resize(8 + 25 + 12 + 10 + 8 + 5);  // inside the second IDAT's data
  Bytes endsInHeader = split(z, {});
  endsInHeader.resize(endsInHeader.size() - 12 + 5);  // IEND's header cut: no matter
  Bytes shortLines(lines.begin(), lines.end() - 7);   // the last row ends early
  Bytes trailing = z;
  trailing.insert(trailing.end(), {7, 7, 7, 7});  // bytes after the stream's end

  struct Case {
    std::string what;
    Bytes file;
    std::string want;
  };
  // The case with trailing bytes cuts two bytes before the stream's end, inside its four-byte
  // checksum. The second IDAT then holds the last two checksum bytes followed by the four extra
  // ones, so the end of the stream has to be found in the middle of a piece.
  const std::vector<Case> cases = {
      {"one IDAT", split(z, {}), want},
      {"an IDAT per byte", split(z, everyByte), want},
      {"empty IDATs first, between and last", split(z, {0, 0, 3, 3, 9, z.size()}), want},
      {"bytes after the zlib stream", split(trailing, {z.size() - 2}), want},
      {"the file ends inside the image data", endsInChunk, "t.png: image data is not a valid zlib stream"},
      {"the file ends inside the last chunk's header", endsInHeader, want},
      {"the data ends inside the last row", split(testpng::zlib(shortLines), {5}), "t.png: image data is cut short"},
      {"only an empty IDAT", split({}, {}), "t.png: image data is not a valid zlib stream"},
  };
  for (const auto& c : cases) {
    for (const auto& [how, got] : decodedEveryWay(c.file)) {
      // Shows at most 64 bytes of a mismatch. The full comparison below is wrapped in EXPECT_TRUE
      // so that a failure does not print a whole image of raw bytes.
      EXPECT_EQ(got.substr(0, 64), c.want.substr(0, 64)) << c.what << ", " << how;
      EXPECT_TRUE(got == c.want) << c.what << ", " << how;
    }
  }
}

TEST(PngReader, LowBitGreyScalesToFullRange) {
  const std::vector<std::pair<int, std::vector<uint8_t>>> cases = {
      {1, {0, 255}},
      {2, {0, 85, 170, 255}},
      {4, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}}};
  for (const auto& [bits, want] : cases) {
    PngFixture s;
    // One row holds every value the depth can express, with the sample equal to its column. The
    // factor is 255 / (2^bits - 1), that is 255, 85 and 17, so 4-bit sample 9 becomes 153.
    s.type = 0, s.bits = bits, s.w = uint32_t(want.size()), s.h = 1;
    for (size_t i = 0; i < want.size(); ++i) s.samples.push_back(uint16_t(i));
    const Image img = mustDecode(testpng::writePng(s));
    for (uint32_t x = 0; x < img.w; ++x) {
      EXPECT_EQ(img.sample(x, 0, 0), want[x]) << bits << "-bit sample " << x;
      // Channel 2 must repeat channel 0, since grey is expanded to RGBA.
      EXPECT_EQ(img.sample(x, 0, 2), want[x]);
      EXPECT_EQ(img.alpha(x, 0), 255u);
    }
  }
}

TEST(PngReader, SixteenBitKeepsSamplesAndOpaqueIs65535) {
  for (int type : {0, 2}) {
    PngFixture s;
    s.type = type, s.bits = 16, s.w = 2, s.h = 1;
    s.samples.assign(size_t(2 * testpng::channelsOf(type)), 0x1234);
    // The two bytes differ, so a reader that left the file's big-endian order on a little-endian
    // host would return 0xdcfe. The second pixel keeps 0x1234 in every channel.
    s.samples[0] = 0xfedc;
    const Image img = mustDecode(testpng::writePng(s));
    ASSERT_EQ(img.depth, 16);
    EXPECT_EQ(img.sample(0, 0, 0), 0xfedcu);
    EXPECT_EQ(img.sample(1, 0, 1), 0x1234u);
    EXPECT_EQ(img.alpha(0, 0), 65535u);
    EXPECT_EQ(img.alpha(1, 0), 65535u);
  }
}

TEST(PngReader, GreyKeyClearsOnlyEqualPixelsAndKeepsTheirGrey) {
  PngFixture s;
  s.type = 0, s.bits = 8, s.w = 4, s.h = 1, s.samples = {10, 20, 10, 30};
  // The key is the 16-bit value 0 * 256 + 10, so pixels 0 and 2 match it.
  s.trns = Bytes{0, 10};
  const Image img = mustDecode(testpng::writePng(s));
  const uint32_t alpha[] = {0, 255, 0, 255};
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(img.alpha(x, 0), alpha[x]);
    // A cleared pixel keeps its colour and loses only its alpha; it is not turned into transparent
    // black.
    EXPECT_EQ(img.sample(x, 0, 0), s.samples[x]);
  }
  // A key above the 8-bit range never matches.
  s.trns = Bytes{1, 10};
  const Image none = mustDecode(testpng::writePng(s));
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(none.alpha(x, 0), 255u);
}

TEST(PngReader, PaletteShortTransparencyAndIndicesPastTheEnd) {
  PngFixture s;
  s.type = 3, s.bits = 8, s.w = 4, s.h = 1, s.samples = {0, 1, 2, 9};
  s.plte = Bytes{1, 2, 3, 4, 5, 6, 7};  // entry 2 has only its red sample
  s.trns = Bytes{100};
  const Image img = mustDecode(testpng::writePng(s));
  // Missing palette bytes read as 0, so entry 2 becomes 7, 0, 0. Index 9 is past the end and gives
  // opaque black instead of a failure. Only entry 0 has an alpha of its own.
  const uint32_t want[4][4] = {{1, 2, 3, 100}, {4, 5, 6, 255}, {7, 0, 0, 255}, {0, 0, 0, 255}};
  for (uint32_t x = 0; x < 4; ++x)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(img.sample(x, 0, c), want[x][c]) << x << "," << c;
}

TEST(PngReader, ResolutionFromPhysInMetresOnly) {
  struct Case {
    std::optional<uint32_t> ppm, unit0;
    std::optional<double> dpi;
  };
  // DPI is pixels per metre times 0.0254, rounded to a whole number: 11810 gives 299.97 and 5906
  // gives 150.01, so both neighbours of a common resolution land on it exactly. A pHYs chunk with
  // unit 0 states only an aspect ratio and must leave dpi empty.
  const Case cases[] = {{11811, {}, 300.0}, {11810, {}, 300.0}, {5906, {}, 150.0}, {5905, {}, 150.0},
                        {2835, {}, 72.0},   {3937, {}, 100.0},  {{}, 11811, {}},   {{}, {}, {}}};
  for (const auto& c : cases) {
    PngFixture s = made(2, 2, 6, 8, false, 7);
    s.physPpm = c.ppm, s.physUnit0 = c.unit0;
    const Image img = mustDecode(testpng::writePng(s));
    EXPECT_EQ(img.dpi, c.dpi) << (c.ppm ? *c.ppm : 0);
  }
}

TEST(PngReader, ProfileAndSrgbTagsAndGreyDropsTheProfile) {
  const Bytes icc = {'p', 0, 0, 0x78, 0x9c, 3, 0, 0, 0, 0, 1};
  PngFixture rgb = made(2, 2, 2, 8, false, 3);
  rgb.iccp = icc, rgb.srgb = true;
  const Image a = mustDecode(testpng::writePng(rgb));
  // The chunk's data is kept byte for byte, with the keyword in front and the profile still
  // compressed.
  EXPECT_EQ(a.icc, icc);
  EXPECT_TRUE(a.srgb);
  EXPECT_TRUE(a.color);
  // For both grey types the profile is read past but not kept, with or without an alpha channel.
  for (int type : {0, 4}) {
    PngFixture grey = made(2, 2, type, 8, false, 3);
    grey.iccp = icc;
    const Image g = mustDecode(testpng::writePng(grey));
    EXPECT_FALSE(g.icc.has_value());
    EXPECT_FALSE(g.color);
    EXPECT_FALSE(g.srgb);
  }
}

TEST(PngReader, InterlacedSmallImagesEqualPlainOnes) {
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{3u, 3u}, std::pair{2u, 5u}}) {
    PngFixture s = made(w, h, 6, 8, false, 11);
    const Image plain = mustDecode(testpng::writePng(s));
    // Only the interlace flag changes and the samples stay the same, so any difference comes from
    // how the passes are put back together.
    s.interlace = true;
    const Image inter = mustDecode(testpng::writePng(s));
    EXPECT_EQ(plain.px, inter.px) << w << "x" << h;
  }
  // 1 × 1 has one pass: a single filter byte and one pixel, nothing else.
  PngFixture one = made(1, 1, 6, 8, true, 5);
  EXPECT_EQ(testpng::scanLines(one).size(), 5u);
  // 3 × 3 reads passes 1, 4, 5, 6 (two rows) and 7, at 4 bytes a pixel plus a filter byte a row.
  PngFixture three = made(3, 3, 6, 8, true, 5);
  // Passes 2 and 3 start at column 4 and row 4, outside a 3 × 3 image, so they add nothing, not
  // even a filter byte. The sum is 42 bytes, against 39 for the plain layout.
  EXPECT_EQ(testpng::scanLines(three).size(), 5u + 5 + 9 + 2 * 5 + 13);
}

TEST(PngReader, ChunkWalkToleratesCrcsTrailingChunksAndLeftoverData) {
  PngFixture s = made(5, 4, 6, 8, false, 21);
  const Bytes want = mustDecode(testpng::writePng(s)).px;

  PngFixture crc = s;
  crc.badCrc = true;
  EXPECT_EQ(mustDecode(testpng::writePng(crc)).px, want);

  PngFixture after = s;  // an IDAT after IEND would break the stream if it were read
  // The trailing IHDR would also change the size and type if the walk went on past IEND.
  after.afterIend = {{"IDAT", {1, 2, 3}}, {"IHDR", testpng::ihdr(1, 1, 8, 0, false)}};
  EXPECT_EQ(mustDecode(testpng::writePng(after)).px, want);

  PngFixture gap = s;  // IDAT pieces with another chunk between them
  gap.idatPieces = 4, gap.idatGap = true;
  EXPECT_EQ(mustDecode(testpng::writePng(gap)).px, want);

  PngFixture extra = s;  // bytes after the last row are ignored
  extra.extraData = {9, 9, 9};
  EXPECT_EQ(mustDecode(testpng::writePng(extra)).px, want);

  // No IEND, and a last chunk cut off by the end of the file.
  Bytes cut = testpng::writePng(s);
  // Removes exactly the IEND chunk, which is 12 bytes with no data.
  cut.resize(cut.size() - 12);
  const Bytes tail = testpng::chunkBytes("tEXt", Bytes(100, 'x'));
  // The 30 bytes are the 8-byte header and 22 of the 100 data bytes it announces. Because the
  // image data is already complete, the cut chunk must not turn the result into a failure.
  cut.insert(cut.end(), tail.begin(), tail.begin() + 30);
  EXPECT_EQ(mustDecode(cut).px, want);
}

TEST(PngReader, ChunksAfterTheImageDataCountAsIfReadFirst) {
  // Out of the standard's order, but read: the result is that of a reader that
  // saw every chunk before the rows, from every kind of source.
  using testpng::Chunk;
  const PngFixture pal = made(9, 7, 3, 8, false, 31);
  const Bytes palLines = testpng::scanLines(pal);
  const std::string palWant = "ok " + [&] {
    const Image img = mustDecode(testpng::writePng(pal));
    return std::string(img.px.begin(), img.px.end());
  }();
  const Bytes palZ = testpng::zlib(palLines);
  const Bytes palHdr = testpng::ihdr(9, 7, 8, 3, false);
  const Bytes half1(palZ.begin(), palZ.begin() + long(palZ.size() / 2)),
      half2(palZ.begin() + long(palZ.size() / 2), palZ.end());

  const PngFixture rgba = made(4, 3, 6, 8, false, 2);
  Bytes badFilter = testpng::scanLines(rgba);
  // Rows are 1 + 4 * 4 = 17 bytes, so offset 17 is the second row's filter byte. Valid filters are
  // 0 to 4.
  badFilter[17] = 9;
  const Bytes rgbaHdr = testpng::ihdr(4, 3, 8, 6, false);
  const std::string rgbaWant = "ok " + [&] {
    const Image img = mustDecode(testpng::writePng(rgba));
    return std::string(img.px.begin(), img.px.end());
  }();
  const Bytes rgbaZ = testpng::zlib(testpng::scanLines(rgba));
  Bytes phys(9, 0);
  phys[2] = 0x2e, phys[3] = 0x23, phys[8] = 1;  // 11811 per metre: 300 DPI

  struct Case {
    std::string what;
    std::vector<Chunk> chunks;
    std::string want;
  };
  // A reader that decodes rows as they arrive has to cope with facts that change later. In the
  // second-header case type 2 gives rows of 13 bytes and type 6 rows of 17, so nothing worked out
  // under the first header may survive. For the same reason a bad filter cannot be reported until
  // the chunks up to IEND have been seen.
  const std::vector<Case> cases = {
      {"palette and transparency between and after the IDATs",
       {{"IHDR", palHdr}, {"IDAT", half1}, {"PLTE", *pal.plte}, {"IDAT", half2}, {"tRNS", *pal.trns}, {"IEND", {}}},
       palWant},
      {"the header after the image data", {{"IDAT", rgbaZ}, {"IHDR", rgbaHdr}, {"IEND", {}}}, rgbaWant},
      {"a second header changes the first",
       {{"IHDR", testpng::ihdr(4, 3, 8, 2, false)}, {"IDAT", rgbaZ}, {"IHDR", rgbaHdr}, {"IEND", {}}},
       rgbaWant},
      {"a later header's fault outranks a bad filter",
       {{"IHDR", rgbaHdr},
        {"IDAT", testpng::zlib(badFilter)},
        {"IHDR", testpng::ihdr(4, 3, 8, 5, false)},
        {"IEND", {}}},
       "t.png: unsupported PNG type"},
      {"a palette after IEND is not read",
       {{"IHDR", palHdr}, {"IDAT", palZ}, {"IEND", {}}, {"PLTE", *pal.plte}},
       "t.png: palette missing"},
  };
  for (const auto& c : cases) {
    for (const auto& [how, got] : decodedEveryWay(testpng::fromChunks(c.chunks))) {
      EXPECT_EQ(got.substr(0, 64), c.want.substr(0, 64)) << c.what << ", " << how;
      EXPECT_TRUE(got == c.want) << c.what << ", " << how;
    }
  }
  // A resolution or a profile after the image data is read in the same pass.
  const Bytes icc = {'p', 0, 0, 0x78, 0x9c, 3, 0, 0, 0, 0, 1};
  const auto late =
      gangDecode_(testpng::fromChunks(
                      {{"IHDR", rgbaHdr}, {"IDAT", rgbaZ}, {"pHYs", phys}, {"iCCP", icc}, {"sRGB", {0}}, {"IEND", {}}}),
                  "t.png");
  ASSERT_TRUE(late.ok()) << late.error();
  EXPECT_EQ(late->dpi, 300.0);
  EXPECT_EQ(late->icc, icc);
  EXPECT_TRUE(late->srgb);
}

TEST(PngReader, FailuresCarryTheNameAndOneReason) {
  using testpng::Chunk;
  const PngFixture good = made(4, 3, 6, 8, false, 2);
  const Bytes lines = testpng::scanLines(good);
  // Keeps the image data well formed while the header varies, so a header fault is the reason that
  // must be reported even though the rows no longer fit that header.
  auto withLines = [&](Bytes l, Bytes hdr) {
    return testpng::fromChunks({{"IHDR", hdr}, {"IDAT", testpng::zlib(l)}, {"IEND", {}}});
  };
  const Bytes hdr = testpng::ihdr(4, 3, 8, 6, false);
  Bytes shortLines(lines.begin(), lines.end() - 1);
  Bytes badFilter = lines;
  badFilter[17 * 2] = 5;  // third row's filter byte
  Bytes zlibCut = testpng::zlib(lines);
  zlibCut.resize(zlibCut.size() / 2);
  Bytes notPng = testpng::writePng(good);
  notPng[3] = 'X';

  struct Case {
    std::string what;
    Bytes file;
    std::string reason;
  };
  // Each file expects exactly one reason. In the last case the pixel count times 8 bytes is about
  // 2^67, which does not fit in 64 bits, so the size has to be rejected without relying on a
  // product that may have wrapped to something small.
  const std::vector<Case> cases = {
      {"empty", {}, "not a PNG file"},
      {"seven bytes", Bytes{137, 80, 78, 71, 13, 10, 26}, "not a PNG file"},
      {"wrong signature", notPng, "not a PNG file"},
      {"no IHDR", testpng::fromChunks({{"IEND", {}}}), "no image header"},
      {"colour type 5", withLines(lines, testpng::ihdr(4, 3, 8, 5, false)), "unsupported PNG type"},
      {"bit depth 3", withLines(lines, testpng::ihdr(4, 3, 3, 0, false)), "unsupported PNG type"},
      {"RGB at 4 bits", withLines(lines, testpng::ihdr(4, 3, 4, 2, false)), "unsupported PNG type"},
      {"palette at 16 bits", withLines(lines, testpng::ihdr(4, 3, 16, 3, false)), "unsupported PNG type"},
      {"no PLTE", withLines(lines, testpng::ihdr(4, 3, 8, 3, false)), "palette missing"},
      {"one byte short", withLines(shortLines, hdr), "image data is cut short"},
      {"filter 5", withLines(badFilter, hdr), "bad filter"},
      {"IHDR of 7 bytes", testpng::fromChunks({{"IHDR", Bytes(7, 0)}, {"IEND", {}}}), "image header is too short"},
      {"no IDAT", testpng::fromChunks({{"IHDR", hdr}, {"IEND", {}}}), "no image data"},
      {"zlib cut", testpng::fromChunks({{"IHDR", hdr}, {"IDAT", zlibCut}, {"IEND", {}}}),
       "image data is not a valid zlib stream"},
      {"not zlib", testpng::fromChunks({{"IHDR", hdr}, {"IDAT", lines}, {"IEND", {}}}),
       "image data is not a valid zlib stream"},
      {"too large", withLines(lines, testpng::ihdr(0xffffffffu, 0xffffffffu, 16, 6, false)),
       "image too large for memory"},
  };
  for (const auto& c : cases) {
    // The name contains spaces and a slash and must appear in the message unchanged, not shortened
    // to its last path part.
    const auto r = gangDecode_(c.file, "Acme / logo.png");
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), "Acme / logo.png: " + c.reason) << c.what;
  }
}

TEST(PngReader, ShortDataReportsTheFirstFaultInRowOrder) {
  // A bad filter in row 2 comes before data missing from row 3.
  const PngFixture s = made(4, 3, 6, 8, false, 2);
  Bytes lines = testpng::scanLines(s);
  lines[17] = 7;
  // Leaves 48 of 51 bytes, so row 3 has 14 of its 17. Checking the total length before looking at
  // the filters would report the wrong fault.
  lines.resize(lines.size() - 3);
  const Bytes file =
      testpng::fromChunks({{"IHDR", testpng::ihdr(4, 3, 8, 6, false)}, {"IDAT", testpng::zlib(lines)}, {"IEND", {}}});
  EXPECT_EQ(gangDecode_(file, "x").error(), "x: bad filter");
}

TEST(PngReader, EmptyImageDecodesEmpty) {
  const Bytes file =
      testpng::fromChunks({{"IHDR", testpng::ihdr(0, 5, 8, 6, false)}, {"IDAT", testpng::zlib({})}, {"IEND", {}}});
  // With no columns the five rows have no filter bytes either, so an empty but valid zlib stream
  // is enough and the data does not count as cut short.
  const Image img = mustDecode(file);
  EXPECT_EQ(img.w, 0u);
  EXPECT_TRUE(img.px.empty());
  // No columns but 117 million rows: nothing is read (found by fuzzing).
  const Bytes tall = testpng::fromChunks(
      {{"IHDR", testpng::ihdr(0, 0x07000002, 8, 6, false)}, {"IDAT", testpng::zlib({})}, {"IEND", {}}});
  EXPECT_TRUE(mustDecode(tall).px.empty());
  // A width of 1.5 billion with no rows allocates nothing (found by fuzzing).
  const Bytes wide = testpng::fromChunks(
      {{"IHDR", testpng::ihdr(0x5d000000, 0, 16, 0, false)}, {"IDAT", testpng::zlib({})}, {"IEND", {}}});
  // At 16-bit grey a single row of this width would take about 3.1 GB, so no row buffer may be
  // sized before the zero height has been considered.
  const Image none = mustDecode(wide);
  EXPECT_EQ(none.h, 0u);
  EXPECT_TRUE(none.px.empty());
}

}  // namespace
}  // namespace korvu
