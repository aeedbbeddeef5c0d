/*
 * Pulls the front of a PNG into memory and reads its facts from there, both steps moving from
 * chunk to chunk by the length fields. pngHead judges nothing beyond the signature and returns
 * whatever it got, even a cut-off chunk, leaving pngHeader to report failure.
 */
#include "png_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvu {

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

std::vector<uint8_t> pngHead(ByteSource& source) {
  std::vector<uint8_t> head;
  // Appends up to n more bytes; false when the bytes end first.
  auto more = [&](uint64_t n) {
    while (n > 0) {
      // A take may give fewer bytes than asked, so the loop goes on until n is used up.
      const auto p = source.take(size_t(std::min<uint64_t>(n, size_t{1} << 20)));
      if (p.empty()) return false;
      head.insert(head.end(), p.begin(), p.end());
      n -= p.size();
    }
    return true;
  };
  if (!more(8) || std::memcmp(head.data(), kSignature, 8) != 0) return head;
  while (more(8)) {
    const size_t at = head.size() - 8;
    if (std::memcmp(&head[at + 4], "IDAT", 4) == 0 || std::memcmp(&head[at + 4], "IEND", 4) == 0) break;
    // A length past the end of the file stops at the end.
    if (!more(std::min<uint64_t>(uint64_t(be32(&head[at])) + 4, source.remaining() + 4))) break;
  }
  return head;
}

// For example, 2835 gives 72.009, then floor(720.09 + 0.5) / 10 = 72.
double dpiOfPpm(uint32_t ppm) { return std::floor(double(ppm) * 0.0254 * 10 + 0.5) / 10; }

Result<PngHeader> pngHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return fail("not a PNG file");
  PngHeader h;
  bool sized = false;
  uint64_t pos = 8;
  while (pos + 8 <= bytes.size()) {
    const uint32_t len = be32(&bytes[pos]);
    const uint8_t* type = &bytes[pos + 4];
    const uint64_t start = pos + 8;
    // A chunk cut off by the end of the bytes (a file head) gives what it holds.
    const uint64_t end = std::min<uint64_t>(start + len, bytes.size());
    // The loop condition keeps start within the bytes, so end - start cannot go negative.
    const std::span<const uint8_t> data = bytes.subspan(size_t(start), size_t(end - start));
    auto is = [type](const char* t) { return std::memcmp(type, t, 4) == 0; };
    if (is("IDAT") || is("IEND")) break;
    if (is("IHDR")) {
      if (data.size() >= 10) {
        h.w = be32(data.data());
        h.h = be32(data.data() + 4);
        h.depth = data[8];
        h.ct = data[9];
        sized = true;
      }
    } else if (is("pHYs")) {
      if (data.size() >= 9 && data[8] == 1) h.dpi = dpiOfPpm(be32(data.data()));
    } else if (is("iCCP")) {
      h.icc = std::vector<uint8_t>(data.begin(), data.end());
    } else if (is("sRGB")) {
      h.srgb = true;
    }
    // Steps by the declared length, not the clipped one, so a cut-off chunk ends the loop; 64 bits
    // keep the sum from wrapping.
    pos = start + uint64_t(len) + 4;
  }
  if (!sized || h.w == 0) return fail("no image header");
  h.color = h.ct != 0 && h.ct != 4;
  // Done after the loop, since iCCP may be met before IHDR gives the colour type.
  if (!h.color) h.icc.reset();
  return h;
}

}  // namespace korvu
