// korvu-cli decode: what the PNG reader makes of a file, and optionally its
// samples as raw RGBA (8-bit bytes, or 16-bit big-endian pairs) for comparing
// with other decoders. The file is read a piece at a time through the shared
// reader as it is decoded, so the samples are the only large thing the process
// ever holds.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "file_read.h"
#include "png_reader.h"

namespace korvu::cli {

namespace {

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An output file descriptor, closed when it goes.
struct OutFile {
  int fd;
  ~OutFile() {
    if (fd >= 0) ::close(fd);
  }
};

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= size_t(k);
  }
  return true;
}

// The samples as raw bytes: 8-bit as they are, 16-bit as big-endian pairs
// (converted a block of rows at a time).
bool writeSamples(const Image& img, int fd) {
  if (img.depth != 16) return writeAll(fd, img.px.data(), img.px.size());
  const size_t samples = img.px.size() / 2;
  constexpr size_t kBlock = size_t{1} << 18;
  std::vector<uint8_t> out(2 * std::min(samples, kBlock));
  const uint16_t* s = img.px16();
  for (size_t at = 0; at < samples; at += kBlock) {
    const size_t n = std::min(kBlock, samples - at);
    for (size_t i = 0; i < n; ++i) out[2 * i] = uint8_t(s[at + i] >> 8), out[2 * i + 1] = uint8_t(s[at + i]);
    if (!writeAll(fd, out.data(), 2 * n)) return false;
  }
  return true;
}

void usage() { std::fputs("usage: korvu-cli decode FILE.png [--rgba OUT.raw]\n", stderr); }

}  // namespace

int decode(Args args) {
  std::string file, rgbaOut;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--rgba" && i + 1 < args.size()) {
      rgbaOut = std::string(args[++i]);
    } else if (file.empty() && !args[i].starts_with("--")) {
      file = std::string(args[i]);
    } else {
      usage();
      return 2;
    }
  }
  if (file.empty()) {
    usage();
    return 2;
  }
  Result<Image> r = [&]() -> Result<Image> {
    auto source = openFileSource(file);
    if (!source) return fail(source.error());
    return gangDecodeSource_(**source, baseName(file));
  }();  // the file is closed here, before anything is written
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  const Image& img = *r;
  nlohmann::ordered_json j = {{"w", img.w},
                              {"h", img.h},
                              {"depth", img.depth},
                              {"dpi", nullptr},
                              {"srgb", img.srgb},
                              {"color", img.color},
                              {"iccBytes", img.icc ? img.icc->size() : 0}};
  if (img.dpi) j["dpi"] = *img.dpi;
  if (!rgbaOut.empty()) {
    const OutFile out{::open(rgbaOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (out.fd < 0 || !writeSamples(img, out.fd)) {
      std::fprintf(stderr, "Can't write %s: %s\n", rgbaOut.c_str(), osReason(errno).c_str());
      return 1;
    }
  }
  std::printf("%s\n", j.dump().c_str());
  return 0;
}

}  // namespace korvu::cli
