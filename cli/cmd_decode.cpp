// korvu-cli decode: what the PNG reader makes of a file, and optionally its
// samples as raw RGBA (8-bit bytes, or 16-bit big-endian pairs) for comparing
// with other decoders.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "png_reader.h"

namespace korvu::cli {

namespace {

bool readAll(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int decode(Args args) {
  std::string file, rgbaOut;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--rgba" && i + 1 < args.size()) {
      rgbaOut = std::string(args[++i]);
    } else if (file.empty() && !args[i].starts_with("--")) {
      file = std::string(args[i]);
    } else {
      std::fputs("usage: korvu-cli decode FILE.png [--rgba OUT.raw]\n", stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs("usage: korvu-cli decode FILE.png [--rgba OUT.raw]\n", stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!readAll(file, bytes)) {
    std::fprintf(stderr, "Can't read %s\n", file.c_str());
    return 1;
  }
  auto r = gangDecode_(bytes, baseName(file));
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  const Image& img = *r;
  nlohmann::ordered_json j = {{"w", img.w},         {"h", img.h},         {"depth", img.depth},
                      {"dpi", nullptr},      {"srgb", img.srgb},   {"color", img.color},
                      {"iccBytes", img.icc ? img.icc->size() : 0}};
  if (img.dpi) j["dpi"] = *img.dpi;
  if (!rgbaOut.empty()) {
    std::ofstream out(rgbaOut, std::ios::binary);
    if (img.depth == 16) {
      std::vector<uint8_t> row(img.rowBytes());
      for (uint32_t y = 0; y < img.h && out; ++y) {
        const uint16_t* s = img.px16() + size_t(y) * img.w * 4;
        for (size_t i = 0; i < size_t(img.w) * 4; ++i) row[2 * i] = uint8_t(s[i] >> 8), row[2 * i + 1] = uint8_t(s[i]);
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
      }
    } else {
      out.write(reinterpret_cast<const char*>(img.px.data()), std::streamsize(img.px.size()));
    }
    out.close();
    if (!out) {
      std::fprintf(stderr, "Can't write %s\n", rgbaOut.c_str());
      return 1;
    }
  }
  std::printf("%s\n", j.dump().c_str());
  return 0;
}

}  // namespace korvu::cli
