#include "png_unfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvu {

namespace {

// The plain loops, for any pixel size. B is the filter's pixel size in bytes.
template <size_t B>
void unfilterPlain(int f, uint8_t* cur, const uint8_t* src, const uint8_t* prev, size_t n) {
  const size_t first = std::min(B, n);
  switch (f) {
    case 0:
      if (cur != src) std::memmove(cur, src, n);  // the rows of px overlap as they move down
      break;
    case 1:
      for (size_t i = 0; i < first; ++i) cur[i] = src[i];
      for (size_t i = B; i < n; ++i) cur[i] = uint8_t(src[i] + cur[i - B]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) cur[i] = uint8_t(src[i] + prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < first; ++i) cur[i] = uint8_t(src[i] + (prev[i] >> 1));
      for (size_t i = B; i < n; ++i) cur[i] = uint8_t(src[i] + ((cur[i - B] + prev[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < first; ++i) cur[i] = uint8_t(src[i] + prev[i]);  // Paeth of (0, b, 0) is b
      for (size_t i = B; i < n; ++i) {
        const int a = cur[i - B], b = prev[i], c = prev[i - B];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        cur[i] = uint8_t(src[i] + pred);
      }
      break;
  }
}

#if defined(__SSE2__)

// One pixel of B (4 or 8) bytes in the low bytes of a register, and back.
template <size_t B>
__m128i loadPixel(const uint8_t* p) {
  if constexpr (B == 4) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
}

template <size_t B>
void storePixel(uint8_t* p, __m128i v) {
  if constexpr (B == 4) {
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

// Sub: a running sum of pixels, 16 bytes at a time: the block's own prefix sum
// (two shifted adds) plus the last pixel of the block before.
template <size_t B>
size_t subBlocks(uint8_t* cur, const uint8_t* src, size_t n) {
  __m128i last = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if constexpr (B == 4) v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi8(v, last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + i), v);
    last = B == 4 ? _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)) : _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2));
  }
  return i;
}

// Average and Paeth, a pixel at a time in 16-bit lanes. Returns how many
// bytes were done (whole pixels); the caller finishes the rest.
template <size_t B, bool kPaeth>
size_t predictPixels(uint8_t* cur, const uint8_t* src, const uint8_t* prev, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;  // left and upper-left, none for the first pixel
  size_t i = 0;
  for (; i + B <= n; i += B) {
    const __m128i b = _mm_unpacklo_epi8(loadPixel<B>(prev + i), zero);
    __m128i pred;
    if constexpr (kPaeth) {
      const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
      const __m128i sum = _mm_add_epi16(bc, ac);
      const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
      const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
      const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
      const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
      // a where pa is least, else b where pb is least, else c: the order ties go in.
      const __m128i useA = _mm_cmpeq_epi16(pa, least), useB = _mm_cmpeq_epi16(pb, least);
      pred = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
      pred = _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, pred));
      c = b;
    } else {
      pred = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    }
    const __m128i x = _mm_add_epi8(_mm_packus_epi16(pred, zero), loadPixel<B>(src + i));
    storePixel<B>(cur + i, x);
    a = _mm_unpacklo_epi8(x, zero);
  }
  return i;
}

template <size_t B>
void unfilterFast(int f, uint8_t* cur, const uint8_t* src, const uint8_t* prev, size_t n) {
  size_t done = 0;
  switch (f) {
    case 1:
      done = subBlocks<B>(cur, src, n);
      break;
    case 2:
      for (; done + 16 <= n; done += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + done), _mm_add_epi8(s, p));
      }
      break;
    case 3:
      done = predictPixels<B, false>(cur, src, prev, n);
      break;
    case 4:
      done = predictPixels<B, true>(cur, src, prev, n);
      break;
    default:
      return unfilterPlain<B>(f, cur, src, prev, n);
  }
  if (done == n) return;
  // The tail (less than a block, or a part pixel of a damaged width): the
  // plain loop from where the fast one stopped, with the pixels before it.
  if (done == 0) return unfilterPlain<B>(f, cur, src, prev, n);
  for (size_t i = done; i < n; ++i) {
    const int a = cur[i - B], b = prev[i], c = prev[i - B];
    int pred = 0;
    if (f == 1) pred = a;
    if (f == 2) pred = b;
    if (f == 3) pred = (a + b) >> 1;
    if (f == 4) {
      const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
      pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }
    cur[i] = uint8_t(src[i] + pred);
  }
}

#endif

}  // namespace

Unfilter gangUnfilterFor_(size_t bpp) {
  switch (bpp) {
    case 1:
      return unfilterPlain<1>;
    case 2:
      return unfilterPlain<2>;
    case 3:
      return unfilterPlain<3>;
#if defined(__SSE2__)
    case 4:
      return unfilterFast<4>;
    case 6:
      return unfilterPlain<6>;
    default:
      return unfilterFast<8>;
#else
    case 4:
      return unfilterPlain<4>;
    case 6:
      return unfilterPlain<6>;
    default:
      return unfilterPlain<8>;
#endif
  }
}

}  // namespace korvu
