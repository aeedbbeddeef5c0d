// Writing one 22 × 120 in sheet (6600 × 36000 at 300 DPI, about 950 MB of
// raw scan lines) with art over ~72 % of its area: the sheet writer on every
// core and on one thread (the same file either way), against the same rows
// written by libpng (default zlib level, row filters off). Bytes go to a
// counting sink, not to disk. Whole processes: sheet_process_bench.py.
//
// Counters: bytes_per_second is raw scan-line bytes; png_bytes the file size;
// all_threads_cpu_s the CPU time of every thread (the CPU column is the
// calling thread's alone: it paints the lines).
#include <benchmark/benchmark.h>
#include <png.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sheet_writer.h"

namespace {

using namespace korvu;

constexpr uint32_t kW = 6600, kH = 36000, kPiece = 1650, kEdge = 75, kGap = 75;

// Shop-like art: smooth gradients, flat shapes with anti-aliased edges, a
// transparent surround, and on some designs fine noise like a photo.
Image art(uint32_t seed) {
  Image img;
  img.w = img.h = kPiece;
  img.px.resize(size_t(kPiece) * kPiece * 4);
  uint32_t r = seed * 2654435761u + 7;
  const double cx = kPiece / 2.0, cy = kPiece / 2.0, rad = kPiece * 0.47;
  for (uint32_t y = 0; y < kPiece; ++y)
    for (uint32_t x = 0; x < kPiece; ++x) {
      uint8_t* p = &img.px[(size_t(y) * kPiece + x) * 4];
      const double d = std::hypot(x - cx, y - cy);
      const double a = std::clamp(rad - d, 0.0, 1.0);
      r = r * 1664525u + 1013904223u;
      const int noise = seed % 3 == 0 ? int(r >> 29) - 4 : 0;
      const bool band = ((x / 97 + y / 131 + seed) % 5) == 0;
      p[0] = uint8_t(std::clamp(int(x * 255 / kPiece) + noise, 0, 255));
      p[1] = band ? uint8_t(40 * seed) : uint8_t(std::clamp(int(y * 255 / kPiece) + noise, 0, 255));
      p[2] = uint8_t((seed * 60 + (x + y) / 16) & 0xff);
      p[3] = uint8_t(std::lround(a * 255));
      if (p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
  return img;
}

struct Scene {
  std::vector<Image> images;
  std::vector<SheetSource> sources;
  std::vector<SheetTake> take;
  WriterSettings settings;
  Scene() {
    for (uint32_t i = 0; i < 6; ++i) images.push_back(art(i + 1));
    for (size_t i = 0; i < images.size(); ++i) sources.push_back({&images[i], kPiece, kPiece, "art"});
    size_t n = 0;
    for (int64_t y = 0; y + kPiece <= kH - 2 * kEdge; y += kPiece + kGap)
      for (int64_t x = 0; x + kPiece <= kW - 2 * kEdge; x += kPiece + kGap, ++n)
        take.push_back({n % images.size(), x, y, n % 4 == 1, false});
    settings.sheetW = kW;
    settings.edge = kEdge;
    settings.gap = kGap;
    settings.padTo = kH;
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

struct Discard final : ByteSink {
  uint64_t n = 0;
  bool write(std::span<const uint8_t> b) override {
    n += b.size();
    return true;
  }
};

// CPU seconds of the whole process (every thread) so far.
double processCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

constexpr double kRawBytes = double(kH) * (1 + double(kW) * 4);

void BM_SheetWriter(benchmark::State& state) {
  const Scene& s = scene();
  uint64_t size = 0;
  const double cpu0 = processCpu();
  for (auto _ : state) {
    Discard sink;
    SheetOutput out;
    out.sink = &sink;
    out.compress.threads = unsigned(state.range(0));
    out.compress.level = int(state.range(1));
    auto r = gangWrite_(s.take, s.sources, s.settings, out);
    if (!r) state.SkipWithError(r.error().c_str());
    size = sink.n;
  }
  state.counters["all_threads_cpu_s"] = (processCpu() - cpu0) / double(state.iterations());
  state.SetBytesProcessed(int64_t(kRawBytes) * state.iterations());
  state.counters["png_bytes"] = double(size);
}
BENCHMARK(BM_SheetWriter)
    ->ArgNames({"threads", "level"})
    ->Args({0, 4})  // the default level
    ->Args({1, 4})
    ->Args({0, 6})
    ->Args({1, 6})
    ->Args({0, 1})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// The same rows through libpng: composed with the writer's own row copy so
// the pixels are identical, then png_write_row with filters off.
void BM_Libpng(benchmark::State& state) {
  const Scene& s = scene();
  std::vector<PlacedPiece> pieces;
  for (size_t i = 0; i < s.take.size(); ++i) {
    const SheetTake& t = s.take[i];
    pieces.push_back({&s.sources[t.src], kEdge + t.x, kEdge + t.y, kPiece, kPiece, t.turned, false, i});
  }
  uint64_t size = 0;
  const double cpu0 = processCpu();
  for (auto _ : state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    uint64_t n = 0;
    png_set_write_fn(
        png, &n, [](png_structp p, png_bytep, png_size_t len) { *static_cast<uint64_t*>(png_get_io_ptr(p)) += len; },
        nullptr);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    png_set_sRGB(png, info, 0);
    png_write_info(png, info);
    std::vector<uint8_t> line(1 + size_t(kW) * 4);
    for (uint32_t y = 0; y < kH; ++y) {
      std::memset(line.data(), 0, line.size());
      for (const PlacedPiece& p : pieces)
        if (p.top <= y && y < p.top + int64_t(p.h)) gangCopyRow_({line, kW, 8}, p, uint32_t(y - p.top));
      png_write_row(png, line.data() + 1);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    size = n;
  }
  state.counters["all_threads_cpu_s"] = (processCpu() - cpu0) / double(state.iterations());
  state.SetBytesProcessed(int64_t(kRawBytes) * state.iterations());
  state.counters["png_bytes"] = double(size);
}
BENCHMARK(BM_Libpng)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
