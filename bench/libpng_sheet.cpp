// The reference for the process-level sheet benchmark (sheet_process_bench.py):
// libpng writing the same sheet that `korvu-cli build` writes, the way a plain
// single-threaded program would (zlib level 6, row filters off).
//
//   libpng_sheet design OUT.png SIDE [flat]
//       a SIDE × SIDE RGBA design at 300 DPI; flat leaves out the photo grain
//   libpng_sheet sheet DESIGN.png PLACEMENTS OUT.png
//       PLACEMENTS: "W H" on the first line, then "x y turned" per copy, the
//       copy's top-left corner on the sheet; a turned copy is the design a
//       quarter turn to the left, as the sheet writer places it.
//   libpng_sheet same A.png B.png       exit 0 when both hold the same pixels
//
// Bench-only: it links libpng, which the engine never does.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgba {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> px;  // w × h × 4
};

struct Copy {
  int64_t x = 0, y = 0;
  bool turned = false;
};

// A design like a shop's: an anti-aliased round badge on transparent film,
// smooth gradients with flat bands and, unless `flat`, photo-like grain on
// the left half (the costly part to compress).
Rgba designArt(uint32_t side, bool flat) {
  Rgba img{side, side, std::vector<uint8_t>(size_t(side) * side * 4)};
  uint32_t r = 12345;
  const double c = side / 2.0, rad = side * 0.48;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &img.px[(size_t(y) * side + x) * 4];
      const double a = std::clamp(rad - std::hypot(x - c, (y - c) * 0.9), 0.0, 1.0);
      r = r * 1664525u + 1013904223u;
      const int grain = !flat && x < side / 2 ? int(r >> 29) - 4 : 0;
      const bool band = ((x / 97 + y / 131) % 5) == 0;
      p[0] = uint8_t(std::clamp(int(x * 255 / side) + grain, 0, 255));
      p[1] = band ? 40 : uint8_t(std::clamp(int(y * 255 / side) + grain, 0, 255));
      p[2] = uint8_t((60 + (x + y) / 16) & 0xff);
      p[3] = uint8_t(std::lround(a * 255));
      if (p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
  return img;
}

bool readPng(const char* path, Rgba& out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  out.w = png_get_image_width(png, info);
  out.h = png_get_image_height(png, info);
  out.px.resize(size_t(out.w) * out.h * 4);
  std::vector<png_bytep> rows(out.h);
  for (uint32_t y = 0; y < out.h; ++y) rows[y] = out.px.data() + size_t(y) * out.w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// Writes rows produced one at a time by `row(y, line)`.
template <class Row>
bool writePng(const char* path, uint32_t w, uint32_t h, double dpi, Row row) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const auto ppm = png_uint_32(std::lround(dpi / 0.0254));
  png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  png_set_sRGB(png, info, 0);
  png_write_info(png, info);
  std::vector<uint8_t> line(size_t(w) * 4);
  for (uint32_t y = 0; y < h; ++y) {
    row(y, line.data());
    png_write_row(png, line.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

int design(const char* out, uint32_t side, bool flat) {
  const Rgba img = designArt(side, flat);
  return writePng(
             out, side, side, 300,
             [&](uint32_t y, uint8_t* line) { std::memcpy(line, &img.px[size_t(y) * side * 4], size_t(side) * 4); })
             ? 0
             : 1;
}

int sheet(const char* designPath, const char* placements, const char* out) {
  Rgba d;
  if (!readPng(designPath, d)) return std::fprintf(stderr, "can't read %s\n", designPath), 1;
  std::ifstream in(placements);
  uint32_t W = 0, H = 0;
  in >> W >> H;
  std::vector<Copy> copies;
  for (Copy c; in >> c.x >> c.y >> c.turned;) copies.push_back(c);
  std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.y < b.y; });
  const auto placedH = [&](const Copy& c) { return int64_t(c.turned ? d.w : d.h); };
  const auto placedW = [&](const Copy& c) { return int64_t(c.turned ? d.h : d.w); };
  const bool ok = writePng(out, W, H, 300, [&](uint32_t y, uint8_t* line) {
    std::memset(line, 0, size_t(W) * 4);
    for (const Copy& c : copies) {
      if (y < c.y || y >= c.y + placedH(c)) continue;
      const auto py = uint32_t(y - c.y);
      const int64_t n = std::min<int64_t>(placedW(c), int64_t(W) - c.x);
      uint8_t* o = line + size_t(c.x) * 4;
      if (!c.turned) {
        std::memcpy(o, &d.px[size_t(py) * d.w * 4], size_t(n) * 4);
      } else {  // placed (px, py) is source (w - 1 - py, px)
        for (int64_t px = 0; px < n; ++px) std::memcpy(o + px * 4, &d.px[(size_t(px) * d.w + (d.w - 1 - py)) * 4], 4);
      }
    }
  });
  return ok ? 0 : 1;
}

int same(const char* a, const char* b) {
  Rgba x, y;
  if (!readPng(a, x) || !readPng(b, y)) return std::fprintf(stderr, "can't read both files\n"), 2;
  if (x.w != y.w || x.h != y.h) return std::fprintf(stderr, "sizes differ\n"), 1;
  if (x.px != y.px) return std::fprintf(stderr, "pixels differ\n"), 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "design" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "flat")))
    return design(argv[2], uint32_t(std::stoul(argv[3])), argc == 5);
  if (mode == "sheet" && argc == 5) return sheet(argv[2], argv[3], argv[4]);
  if (mode == "same" && argc == 4) return same(argv[2], argv[3]);
  std::fputs(
      "usage: libpng_sheet design OUT.png SIDE [flat] | sheet DESIGN.png PLACEMENTS OUT.png | same A.png B.png\n",
      stderr);
  return 2;
}
