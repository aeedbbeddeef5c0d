/*
 * Reads finished PNG files back by independent means, so that a writer can be held to more than
 * one opinion. Two decoders turn a file into the same form, with four 16-bit wide values per pixel
 * whatever the depth, and report failure in the error text. Beside them, a chunk walker exposes
 * types, data and CRCs; the raw line reader builds on it to inflate the image data without undoing
 * the filters. The last check hands the file to the external pngcheck tool.
 */
#include "writer_check.h"

#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace korvu::testcheck {

// The casts come before the shifts, so a high first byte cannot run into the sign bit of an int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

Decoded decodeSpng(std::span<const uint8_t> png) {
  Decoded d;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_image_limits(ctx, 1u << 20, 1u << 20);
  spng_set_chunk_limits(ctx, 1u << 30, 1u << 30);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr ihdr{};
  int rc = spng_get_ihdr(ctx, &ihdr);
  size_t size = 0;
  // If the header could not be read, ihdr is still all zero and the 8-bit format is picked; the
  // later steps are then skipped because rc is not 0.
  const int fmt = ihdr.bit_depth == 16 ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  if (rc == 0) rc = spng_decoded_image_size(ctx, fmt, &size);
  std::vector<uint8_t> out(size);
  if (rc == 0) rc = spng_decode_image(ctx, out.data(), out.size(), fmt, 0);
  if (rc != 0) {
    d.error = spng_strerror(rc);
  } else {
    d.w = ihdr.width;
    d.h = ihdr.height;
    d.depth = ihdr.bit_depth;
    d.px.resize(size_t(d.w) * d.h * 4);
    if (d.depth == 16) {
      for (size_t i = 0; i < d.px.size(); ++i) {
        uint16_t v;
        // In this format spng delivers 16-bit samples in host byte order, so they are copied as
        // they are.
        std::memcpy(&v, out.data() + 2 * i, 2);
        d.px[i] = v;
      }
    } else {
      for (size_t i = 0; i < d.px.size(); ++i) d.px[i] = out[i];
    }
  }
  spng_ctx_free(ctx);
  return d;
}

namespace {

struct MemoryRead {
  std::span<const uint8_t> png;
  size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* m = static_cast<MemoryRead*>(png_get_io_ptr(png));
  // Comparing with what is left avoids an overflow in at + n. png_error does not return; it jumps
  // back to the setjmp in the caller.
  if (n > m->png.size() - m->at) png_error(png, "read past the end of the file");
  std::memcpy(out, m->png.data() + m->at, n);
  m->at += n;
}

}  // namespace

Decoded decodeLibpng(std::span<const uint8_t> bytes) {
  Decoded d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryRead source{bytes};
  // Declared ahead of setjmp, so a jump back does not bypass its destructor.
  std::vector<uint8_t> pixels;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    // A fresh result is returned because fields of d changed after setjmp are not dependable after
    // the jump.
    return Decoded{0, 0, 0, {}, "libpng could not decode the file"};
  }
  png_set_read_fn(png, &source, readFromMemory);
  png_set_user_limits(png, 1u << 20, 1u << 20);
  png_read_info(png, info);
  d.w = png_get_image_width(png, info);
  d.h = png_get_image_height(png, info);
  d.depth = png_get_bit_depth(png, info);
  // This also lands in the setjmp branch, so the caller gets the general error text and not this
  // one.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA) png_error(png, "not RGBA");
  const size_t bytesPerSample = d.depth == 16 ? 2 : 1;
  const size_t rowBytes = size_t(d.w) * 4 * bytesPerSample;
  pixels.resize(rowBytes * d.h);
  for (uint32_t y = 0; y < d.h; ++y) png_read_row(png, pixels.data() + rowBytes * y, nullptr);
  // Reads on through the chunks after the image data, so damage there can fail the decode too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  d.px.resize(size_t(d.w) * d.h * 4);
  for (size_t i = 0; i < d.px.size(); ++i)  // 16-bit samples arrive big-endian, as stored
    d.px[i] = bytesPerSample == 2 ? uint16_t(pixels[2 * i] << 8 | pixels[2 * i + 1]) : pixels[i];
  return d;
}

std::vector<ChunkInfo> listChunks(std::span<const uint8_t> png) {
  std::vector<ChunkInfo> list;
  // Skips the 8 signature bytes. Each chunk then takes 12 bytes besides its data: length, type and
  // CRC.
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t len = be32(&png[at]);
    // A chunk that runs past the end stops the walk, and the complete ones before it are returned.
    if (at + 12 + size_t(len) > png.size()) break;
    ChunkInfo c;
    c.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    c.data.assign(png.begin() + std::ptrdiff_t(at + 8), png.begin() + std::ptrdiff_t(at + 8 + len));
    const uLong crc = crc32(0, &png[at + 4], uInt(len + 4));
    c.crcOk = crc == be32(&png[at + 8 + len]);
    list.push_back(std::move(c));
    at += 12 + size_t(len);
  }
  return list;
}

std::vector<uint8_t> rawLines(std::span<const uint8_t> png) {
  std::vector<uint8_t> idat;
  // The IDAT chunks hold one zlib stream between them, so they are joined before inflating.
  for (const auto& c : listChunks(png))
    if (c.type == "IDAT") idat.insert(idat.end(), c.data.begin(), c.data.end());
  z_stream zs{};
  inflateInit(&zs);
  std::vector<uint8_t> out(1 << 20);
  size_t used = 0;
  zs.next_in = idat.data();
  zs.avail_in = uInt(idat.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    // Growing a full buffer before the call means inflate always has room, so a stall can only
    // come from input that ran out.
    if (used == out.size()) out.resize(out.size() * 2);
    zs.next_out = out.data() + used;
    zs.avail_out = uInt(out.size() - used);
    rc = inflate(&zs, Z_NO_FLUSH);
    used = out.size() - zs.avail_out;
  }
  inflateEnd(&zs);
  // A stream that is cut short, damaged or followed by spare bytes gives an empty result.
  if (rc != Z_STREAM_END || zs.avail_in != 0) return {};
  out.resize(used);
  return out;
}

int pngcheck(std::span<const uint8_t> png, std::string* output) {
  char path[] = "/tmp/korvu-pngcheck-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  if (write(fd, png.data(), png.size()) != ssize_t(png.size())) {
    close(fd);
    return -1;
  }
  close(fd);
  // The tool's error output is merged into its standard output, so the caller gets both in one
  // text.
  const std::string cmd = std::string("pngcheck -v ") + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string text;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // This is a wait status and not a plain exit code: on Linux an exit code of 1 arrives as 256. It
  // is -1 if the command could not be started.
  const int status = p ? pclose(p) : -1;
  unlink(path);
  if (output) *output = text;
  return status;
}

}  // namespace korvu::testcheck
