// Files a shop may be sent by a careless or hostile customer, each decoded in a
// child process under a 2 GiB address-space cap and a timeout: the reader must
// answer with the right words, in time and memory that follow the image, never
// the stream or the header's claims.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "capped_run.h"
#include "file_read.h"
#include "png_reader.h"
#include "png_writer.h"
#include "profile.h"

namespace korvu {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kCap = uint64_t{2} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;

void put32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// A zlib stream of `head` followed by `zeros` zero bytes, made without ever
// holding the zeros: one segment of zeros is deflated after a full flush (so
// it refers to nothing before it) and repeated, and the checksum is combined.
Bytes zerosStream(const Bytes& head, uint64_t zeros) {
  constexpr size_t kSeg = size_t{64} << 20;
  z_stream zs{};
  deflateInit(&zs, 9);
  Bytes out;
  auto run = [&](const uint8_t* p, size_t n, int flush) {
    Bytes buf(deflateBound(&zs, uLong(n)) + 64);
    zs.next_in = const_cast<Bytef*>(p);
    zs.avail_in = uInt(n);
    zs.next_out = buf.data();
    zs.avail_out = uInt(buf.size());
    deflate(&zs, flush);
    buf.resize(buf.size() - zs.avail_out);
    return buf;
  };
  const Bytes first = run(head.data(), head.size(), Z_FULL_FLUSH);
  out.insert(out.end(), first.begin(), first.end());
  uLong adler = adler32(adler32(0, nullptr, 0), head.data(), uInt(head.size()));
  const Bytes seg(kSeg, 0);
  const Bytes segZ = run(seg.data(), kSeg, Z_FULL_FLUSH);
  const uLong segAdler = adler32(adler32(0, nullptr, 0), seg.data(), uInt(kSeg));
  for (uint64_t i = 0; i < zeros / kSeg; ++i) {
    out.insert(out.end(), segZ.begin(), segZ.end());
    adler = adler32_combine(adler, segAdler, z_off_t(kSeg));
  }
  const size_t rest = size_t(zeros % kSeg);
  const Bytes restZ = run(seg.data(), rest, Z_FINISH);
  deflateEnd(&zs);
  out.insert(out.end(), restZ.begin(), restZ.end() - 4);  // its own checksum covers only its share
  adler = adler32_combine(adler, adler32(adler32(0, nullptr, 0), seg.data(), uInt(rest)), z_off_t(rest));
  put32(out, uint32_t(adler));
  return out;
}

Bytes pngOf(const Bytes& ihdr, const Bytes& idat, std::vector<testpng::Chunk> before = {}) {
  std::vector<testpng::Chunk> chunks = {{"IHDR", ihdr}};
  for (auto& c : before) chunks.push_back(std::move(c));
  chunks.push_back({"IDAT", idat});
  chunks.push_back({"IEND", {}});
  return testpng::fromChunks(chunks);
}

// An RGB ICC profile whose version 2 description is `name`, with `zeros` zero
// bytes after it, compressed, with its name and method byte as an iCCP chunk.
Bytes iccpWith(const std::string& name, uint64_t zeros) {
  Bytes p(128, 0);
  std::memcpy(&p[16], "RGB ", 4);
  put32(p, 1);  // one tag
  const uint32_t off = 144;
  p.insert(p.end(), {'d', 'e', 's', 'c'});
  put32(p, off);
  put32(p, uint32_t(12 + name.size() + 1));
  p.insert(p.end(), {'d', 'e', 's', 'c', 0, 0, 0, 0});
  put32(p, uint32_t(name.size() + 1));
  p.insert(p.end(), name.begin(), name.end());
  p.push_back(0);
  Bytes chunk = {'B', 'o', 'm', 'b', 0, 0};
  const Bytes z = zerosStream(p, zeros);
  chunk.insert(chunk.end(), z.begin(), z.end());
  return chunk;
}

// A valid small image whose compressed data is cut into one-byte IDAT chunks.
Bytes tinyChunks(const Bytes& lines, uint32_t w, uint32_t h) {
  const Bytes z = testpng::zlib(lines);
  Bytes file = testpng::fromChunks({{"IHDR", testpng::ihdr(w, h, 8, 6, false)}});
  for (uint8_t b : z) {
    put32(file, 1);
    file.insert(file.end(), {'I', 'D', 'A', 'T', b, 0, 0, 0, 0});  // CRCs are not read
  }
  const Bytes end = testpng::chunkBytes("IEND", {});
  file.insert(file.end(), end.begin(), end.end());
  return file;
}

std::string decodeText(const Bytes& file) {
  auto r = gangDecode_(file, "x.png");
  if (!r) return r.error();
  std::string icc;
  if (r->icc) {
    const auto s = gangProfile_(r->color, std::span<const uint8_t>(*r->icc), r->srgb);
    icc = " " + s.space + "|" + s.name + (s.srgbLike ? " srgb" : "");
  }
  return "ok " + std::to_string(r->w) + "x" + std::to_string(r->h) + icc;
}

TEST(HostileInput, DecodesInTimeAndMemoryThatFollowTheImage) {
  if (!testcap::capsWork()) GTEST_SKIP() << "no address-space caps under a sanitizer";
  const uint64_t four = uint64_t{4} << 30;
  const Bytes rgba1 = testpng::ihdr(1, 1, 8, 6, false);
  // 30000 × 30000 RGBA: 3.6 GB of pixels, all zero, so its data is all zeros too.
  const uint64_t bigLines = uint64_t(30000) * (1 + 30000 * 4);
  const Bytes lines = testpng::scanLines([] {
    testpng::PngFixture s;
    s.w = 600, s.h = 420, s.filter = 1;
    s.samples = testpng::randomSamples(600, 420, 6, 8, 4);
    return s;
  }());

  struct Case {
    std::string what;
    Bytes file;
    std::string want;
    uint64_t maxBytes;
  };
  const std::vector<Case> cases = {
      {"1 x 1 image over 4 GiB of zeros", pngOf(rgba1, zerosStream({0, 1, 2, 3, 4}, four)), "ok 1x1", 16 * kMiB},
      {"1 x 1 RGB image (read row by row) over 4 GiB of zeros",
       pngOf(testpng::ihdr(1, 1, 8, 2, false), zerosStream({0, 1, 2, 3}, four)), "ok 1x1", 16 * kMiB},
      {"0-wide image over 4 GiB of zeros", pngOf(testpng::ihdr(0, 5, 8, 6, false), zerosStream({}, four)), "ok 0x5",
       16 * kMiB},
      {"iCCP inflating to 4 GiB",
       pngOf(testpng::ihdr(8, 8, 8, 6, false), testpng::zlib(Bytes(8 * 33, 0)),
             {{"iCCP", iccpWith("sRGB IEC61966-2.1", four)}}),
       "ok 8x8 RGB |sRGB IEC61966-2.1 srgb", 32 * kMiB},
      {"30000 x 30000 valid image", pngOf(testpng::ihdr(30000, 30000, 8, 6, false), zerosStream({}, bigLines)),
       "x.png: image too large for memory", 16 * kMiB},
      {"30000 x 30000 at 16 bits, Adam7",
       pngOf(testpng::ihdr(30000, 30000, 16, 6, true), zerosStream({}, 2 * four)),  // 7.2 GB of rows, and more
       "x.png: image too large for memory", 16 * kMiB},
      {"header claims 100000 x 100000 over a few bytes",
       pngOf(testpng::ihdr(100000, 100000, 8, 6, false), testpng::zlib(Bytes(4000, 0))),
       "x.png: image data is cut short", 16 * kMiB},
      {"header claims 4 billion rows of one pixel",
       pngOf(testpng::ihdr(1, 0xfffffff0u, 8, 6, false), testpng::zlib(Bytes(4000, 0))),
       "x.png: image data is cut short", 16 * kMiB},
      {"a million one-byte IDAT chunks", tinyChunks(lines, 600, 420), "ok 600x420", 64 * kMiB},
  };
  for (const Case& c : cases) {
    const auto got = testcap::runCapped([&] { return decodeText(c.file); }, kCap, 60);
    std::printf("%-50s %6.2f s  +%4llu MiB  %s\n", c.what.c_str(), got.seconds,
                static_cast<unsigned long long>(got.growthBytes >> 20), got.out.c_str());
    EXPECT_TRUE(got.finished()) << c.what << (got.timedOut ? ": timed out" : ": crashed");
    EXPECT_EQ(got.out, c.want) << c.what;
    EXPECT_LE(got.growthBytes, c.maxBytes) << c.what << ": grew by " << (got.growthBytes >> 20) << " MiB";
  }
}

TEST(HostileInput, ReadingRefusesWhatIsNotARegularFileInWords) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvu-read-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string small = (dir / "small.png").string();
  std::ofstream(small, std::ios::binary) << std::string(kMiB + 1, 'x');
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    uint64_t max;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"/dev/zero", MAX_FILE_BYTES, "Can't read /dev/zero: it is not a regular file"},
      {dir.string(), MAX_FILE_BYTES, "Can't read " + dir.string() + ": it is a folder"},
      {fifo, MAX_FILE_BYTES, "Can't read " + fifo + ": it is not a regular file"},
      {small, kMiB, "Can't read " + small + ": it is larger than 1 MB"},
      {(dir / "none").string(), MAX_FILE_BYTES, "Can't read " + (dir / "none").string() + ": "},
  };
  for (const Case& c : cases) {
    const auto got =
        testcap::capsWork() ? testcap::runCapped([&] { return readFileBytes(c.path, c.max).error(); }, kCap, 20) : [&] {
          testcap::Outcome o;
          o.exited = true;
          o.status = 0;
          o.out = readFileBytes(c.path, c.max).error();
          return o;
        }();
    EXPECT_TRUE(got.finished()) << c.path;
    EXPECT_EQ(got.out.substr(0, c.want.size()), c.want) << c.path;
    // Reading in pieces opens files the same way, and refuses them in the same words.
    const auto source = openFileSource(c.path, c.max);
    EXPECT_FALSE(source.ok()) << c.path;
    EXPECT_EQ(source.error().substr(0, c.want.size()), c.want) << c.path;
  }
  const auto whole = readFileBytes(small);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->size(), kMiB + 1);
  std::filesystem::remove_all(dir);
}

TEST(HostileInput, FileReadInPiecesSkipsRewindsAndEndsWhereAShortenedFileEnds) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvu-pieces-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.bin").string();
  Bytes bytes(10000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 256);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

  for (size_t piece : {size_t(1), size_t(3), size_t(4096), size_t(1) << 20}) {
    auto source = openFileSource(path, MAX_FILE_BYTES, piece);
    ASSERT_TRUE(source.ok()) << source.error();
    FileSource& s = **source;
    // Reads within the buffer, a skip inside it, a skip past it (a seek), the
    // end, and the start again.
    Bytes got;
    auto take = [&](size_t n) {
      while (n > 0) {
        const auto p = s.take(n);
        if (p.empty()) break;
        got.insert(got.end(), p.begin(), p.end());
        n -= p.size();
      }
    };
    take(10);
    s.skip(2);
    take(5);
    s.skip(6000);
    take(100000);
    const Bytes want = [&] {
      Bytes w(bytes.begin(), bytes.begin() + 10);
      w.insert(w.end(), bytes.begin() + 12, bytes.begin() + 17);
      w.insert(w.end(), bytes.begin() + 6017, bytes.end());
      return w;
    }();
    EXPECT_EQ(got, want) << "pieces of " << piece;
    EXPECT_EQ(s.remaining(), 0u);
    ASSERT_TRUE(s.rewind());
    got.clear();
    take(4);
    EXPECT_EQ(got, Bytes(bytes.begin(), bytes.begin() + 4)) << "pieces of " << piece;
    EXPECT_TRUE(s.failure().empty());
  }

  // A design shortened after it was opened ends where it now ends, in words
  // (a mapped file would kill the process instead).
  testpng::PngFixture fx;
  fx.w = 300, fx.h = 200;
  fx.samples = testpng::randomSamples(300, 200, 6, 8, 5);
  const Bytes png = testpng::writePng(fx);
  const std::string design = (dir / "design.png").string();
  std::ofstream(design, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
  auto source = openFileSource(design, MAX_FILE_BYTES, 1000);
  ASSERT_TRUE(source.ok()) << source.error();
  std::filesystem::resize_file(design, png.size() / 2);
  EXPECT_EQ(gangDecodeSource_(**source, "design.png").error(), "design.png: image data is not a valid zlib stream");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvu
