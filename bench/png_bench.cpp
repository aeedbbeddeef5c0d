// PNG decoding throughput (bytes of RGBA output per second) of the engine's
// reader beside libspng and libpng, on the same files in the same run: a
// 3450 × 3450 design at 8-bit RGBA, at 16-bit RGBA, as a palette image and
// interlaced. The files are made here with libpng (default filters, level 6).
#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "png_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSide = 3450;

// A design: clear background, a disc with a radial gradient and a soft edge,
// bands of flat colour like lettering, and a little noise so it is not trivial.
struct Design {
  // `bits` is per sample and must be 8 or 16, because make() divides it by 8 to get whole bytes.
  // `type` is a libpng colour type.
  int bits, type;
  bool interlace;
};

// libpng hands over encoded output in pieces; each is appended to the vector that make()
// registered as the io pointer.
void writeFn(png_structp p, png_bytep d, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
  out->insert(out->end(), d, d + n);
}

// The picture is drawn in full before encoding, because an interlaced file needs several passes
// over the same rows. A palette row holds one index byte per pixel, the others four samples.
Bytes make(const Design& d) {
  const uint32_t w = kSide, h = kSide;
  // The fixed seed gives the same noise, and so the same file, on each run.
  std::mt19937 rng(1);
  const int bps = d.bits / 8;
  const int ch = d.type == PNG_COLOR_TYPE_PALETTE ? 1 : 4;
  std::vector<Bytes> rows(h, Bytes(size_t(w) * ch * bps));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // r reaches 1 at 0.45 of the width, 1552.5 pixels from the centre.
      const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy) / (w * 0.45);
      // Bands cover rows 0 to 59, 180 to 239 and so on, for x from 691 to 2759.
      const bool band = (y / 60) % 3 == 0 && x > w / 5 && x < w * 4 / 5;
      // The edge fades over the last 3% of the radius, about 47 pixels: r = 0.985 gives alpha 0.5.
      double a = r < 0.97 ? 1 : r < 1 ? (1 - r) / 0.03 : 0;
      if (band) a = 1;
      const double c[3] = {band ? 0.1 : 0.9 - 0.6 * r, band ? 0.2 : 0.3 + 0.5 * r,
                           band ? 0.8 : 0.5 + 0.2 * std::sin(x / 40.0)};
      uint8_t* p = rows[y].data() + size_t(x) * ch * bps;
      if (d.type == PNG_COLOR_TYPE_PALETTE) {
        // Index 0 is kept for clear pixels and the rest map to 1 to 255. At the centre, 0.9 and
        // 0.3 give 13.5 + 4 * 16 = 77.5, scaled to about 77.2, so index 78. Partly clear edge
        // pixels become opaque here.
        p[0] = a == 0 ? 0 : uint8_t(1 + std::min(254.0, (c[0] * 15 + std::floor(c[1] * 15) * 16) * (254.0 / 255)));
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        double v = k < 3 ? (a > 0 ? c[k] : 0) : a;
        // Noise is at most 0.002 either way, about half an 8-bit level, and leaves alpha and clear
        // pixels untouched.
        if (k < 3 && a > 0) v += (int(rng() % 5) - 2) / 1000.0;
        v = std::clamp(v, 0.0, 1.0);
        if (bps == 2) {
          const uint16_t s = uint16_t(std::lround(v * 65535));
          // PNG stores 16-bit samples high byte first.
          p[2 * k] = uint8_t(s >> 8), p[2 * k + 1] = uint8_t(s);
        } else {
          p[k] = uint8_t(std::lround(v * 255));
        }
      }
    }
  }
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, writeFn, nullptr);
  png_set_IHDR(png, info, w, h, d.bits, d.type, d.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  if (d.type == PNG_COLOR_TYPE_PALETTE) {
    // Colour values wrap at 256, so red for entry 40 is 280 - 256 = 24. Only entry 0 is
    // transparent.
    png_color pal[256];
    png_byte trns[256];
    for (int i = 0; i < 256; ++i)
      pal[i] = {png_byte(i * 7), png_byte(i * 13), png_byte(255 - i)}, trns[i] = i == 0 ? 0 : 255;
    png_set_PLTE(png, info, pal, 256);
    png_set_tRNS(png, info, trns, 256, nullptr);
  }
  // This emits the chunks that precede the image data, so the palette and transparency must be set
  // by now.
  png_write_info(png, info);
  std::vector<png_bytep> ptrs(h);
  for (uint32_t y = 0; y < h; ++y) ptrs[y] = rows[y].data();
  // Given all the row pointers, libpng runs the interlace passes itself.
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// `which` must be 0 to 3. A file is made on first request, before the caller's timed loop, then
// shared by the three decoders. Map entries don't move when others are added, so the returned
// reference stays valid.
const Bytes& file(int which) {
  static std::map<int, Bytes> files;
  static const Design designs[] = {{8, PNG_COLOR_TYPE_RGBA, false},
                                   {16, PNG_COLOR_TYPE_RGBA, false},
                                   {8, PNG_COLOR_TYPE_PALETTE, false},
                                   {8, PNG_COLOR_TYPE_RGBA, true}};
  auto it = files.find(which);
  if (it == files.end()) it = files.emplace(which, make(designs[which])).first;
  return it->second;
}

const char* kNames[] = {"rgba8", "rgba16", "palette", "interlaced"};
// A palette file also counts four bytes per pixel, as it is expanded to RGBA: 47,610,000 bytes, or
// 95,220,000 for the 16-bit file.
size_t outBytes(int which) { return size_t(kSide) * kSide * 4 * (which == 1 ? 2 : 1); }

void Korvu(benchmark::State& st) {
  const int which = int(st.range(0));
  const Bytes& f = file(which);
  for (auto _ : st) {
    auto r = korvu::gangDecode_(f, "bench");
    if (!r) st.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(int64_t(st.iterations() * outBytes(which)));
  st.SetLabel(std::string(kNames[which]) + ", file " + std::to_string(f.size() >> 10) + " KiB");
}

void Spng(benchmark::State& st) {
  const int which = int(st.range(0));
  const Bytes& f = file(which);
  for (auto _ : st) {
    // A fresh image each time, as the engine's reader must make one.
    std::unique_ptr<uint8_t[]> out(new uint8_t[outBytes(which)]);
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, f.data(), f.size());
    // The format must agree with outBytes(), which sizes the buffer: eight bytes per pixel for the
    // 16-bit file, four for the others.
    const int fmt = which == 1 ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    // The TRNS flag applies the palette's transparency; without it, index 0 would come out opaque.
    if (spng_decode_image(ctx, out.get(), outBytes(which), fmt, SPNG_DECODE_TRNS) != 0) st.SkipWithError("spng");
    spng_ctx_free(ctx);
    benchmark::DoNotOptimize(out.get());
  }
  st.SetBytesProcessed(int64_t(st.iterations() * outBytes(which)));
  st.SetLabel(kNames[which]);
}

struct Reader {
  const Bytes* f;
  size_t pos;
};
// The length is checked before copying, and png_error doesn't return, so a read past the end never
// reaches memcpy.
void readFn(png_structp p, png_bytep d, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(p));
  if (r->pos + n > r->f->size()) png_error(p, "short");
  std::memcpy(d, r->f->data() + r->pos, n);
  r->pos += n;
}

void Libpng(benchmark::State& st) {
  const int which = int(st.range(0));
  const Bytes& f = file(which);
  // 13,800 bytes per row, or 27,600 for the 16-bit file.
  const size_t stride = outBytes(which) / kSide;
  std::vector<png_bytep> rows(kSide);
  for (auto _ : st) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[outBytes(which)]);
    // The image buffer is new in each iteration, so the row pointers must be set again.
    for (uint32_t y = 0; y < kSide; ++y) rows[y] = out.get() + y * stride;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader r{&f, 0};
    png_set_read_fn(png, &r, readFn);
    png_read_info(png, info);
    // Turns palette indices into RGB and their transparency into alpha. The grey and filler steps
    // below change nothing for these four files, which then already have colour and alpha.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Fixes the output row layout, so the transforms and interlace handling must be requested
    // before it.
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out.get());
  }
  st.SetBytesProcessed(int64_t(st.iterations() * outBytes(which)));
  st.SetLabel(kNames[which]);
}

// The range runs over the four indices of file(). Elapsed time is used for all three decoders, so
// any work on other threads is measured on the same footing.
BENCHMARK(Korvu)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Spng)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Libpng)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
