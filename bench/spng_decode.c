/* The comparison program for bench/decode_process.sh: what a small libspng
 * program does to turn a PNG file into raw RGBA samples, in the same output
 * form as `korvu-cli decode FILE --rgba OUT` (8-bit samples as bytes, 16-bit
 * samples as big-endian pairs). Benchmarks only; never part of the product.
 *
 *   spng_decode IN.png OUT.raw
 */
#include <spng.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: spng_decode IN.png OUT.raw\n", stderr);
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
  spng_set_png_file(ctx, in);
  struct spng_ihdr ihdr;
  int rc = spng_get_ihdr(ctx, &ihdr);
  const int fmt = (rc == 0 && ihdr.bit_depth == 16) ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  size_t n = 0;
  if (rc == 0) rc = spng_decoded_image_size(ctx, fmt, &n);
  unsigned char* px = rc == 0 ? malloc(n ? n : 1) : NULL;
  if (rc == 0 && !px) rc = SPNG_EMEM;
  if (rc == 0) rc = spng_decode_image(ctx, px, n, fmt, SPNG_DECODE_TRNS);
  spng_ctx_free(ctx);
  fclose(in);
  if (rc != 0) {
    fprintf(stderr, "%s: %s\n", argv[1], spng_strerror(rc));
    free(px);
    return 1;
  }
  if (fmt == SPNG_FMT_RGBA16) {
    /* Host-endian to PNG's big-endian order. */
    for (size_t i = 0; i + 1 < n; i += 2) {
      uint16_t v;
      memcpy(&v, px + i, 2);
      px[i] = (unsigned char)(v >> 8);
      px[i + 1] = (unsigned char)v;
    }
  }
  FILE* out = fopen(argv[2], "wb");
  const int ok = out && fwrite(px, 1, n, out) == n && fclose(out) == 0;
  free(px);
  if (!ok) {
    perror(argv[2]);
    return 1;
  }
  return 0;
}
