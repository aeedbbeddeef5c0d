// Resampling. Both filters are separable: the weights of a target pixel are a
// column weight times a row weight, so each source row is filtered across
// once into a small per-thread cache of rows, and target rows are then summed
// down from it. Work is split over target rows; every target row is computed
// the same way whatever the split, so the result does not depend on threads.
#include "scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "parallel.h"

namespace korvu {

namespace {

// The source indices and normalised weights one target column (or row) takes:
// `count` contiguous indices from `first`, weights at `off` in a shared array.
struct Taps {
  uint32_t first = 0;
  uint32_t count = 0;
  size_t off = 0;
};

struct Kernel {
  std::vector<Taps> taps;
  std::vector<float> weights;
  uint32_t maxCount = 0;
};

double gangCr_(double p0, double p1, double p2, double p3, double t) {
  return 0.5 *
         (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t + (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

template <class T>
T gangClamp_(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

void addTaps(Kernel& k, uint32_t first, const std::vector<double>& w) {
  double sum = 0;
  for (double x : w) sum += x;
  k.taps.push_back({first, uint32_t(w.size()), k.weights.size()});
  for (double x : w) k.weights.push_back(float(sum != 0 ? x / sum : 0));
  k.maxCount = std::max(k.maxCount, uint32_t(w.size()));
}

// Area weights: target i covers [i·s/d, (i+1)·s/d) of the source.
Kernel areaKernel(uint32_t s, uint32_t d) {
  Kernel k;
  std::vector<double> w;
  for (uint32_t i = 0; i < d; ++i) {
    const double start = double(i) * s / d, end = double(i + 1) * s / d;
    const uint32_t first = uint32_t(std::floor(start));
    w.clear();
    for (uint32_t j = first; j < s && double(j) < end - 1e-9; ++j) {
      w.push_back(std::min(double(j) + 1, end) - std::max(double(j), start));
    }
    if (w.empty()) w.push_back(1);  // cannot happen for d ≤ s; keeps every target fed
    addTaps(k, std::min(first, s - 1), w);
  }
  return k;
}

// Catmull-Rom weights at 4 taps around (i + 0.5)·s/d − 0.5, with taps outside
// the source folded onto its first or last index (the clamp), so every target
// reads a contiguous run.
Kernel cubicKernel(uint32_t s, uint32_t d) {
  Kernel k;
  std::vector<double> w;
  for (uint32_t i = 0; i < d; ++i) {
    const double sx = (double(i) + 0.5) * s / d - 0.5;
    const double x0 = std::floor(sx), t = sx - x0;
    const double cw[4] = {gangCr_(1, 0, 0, 0, t), gangCr_(0, 1, 0, 0, t), gangCr_(0, 0, 1, 0, t),
                          gangCr_(0, 0, 0, 1, t)};
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    int64_t idx[4];
    for (int j = 0; j < 4; ++j) {
      idx[j] = gangClamp_<int64_t>(int64_t(x0) - 1 + j, 0, int64_t(s) - 1);
      lo = std::min(lo, idx[j]);
      hi = std::max(hi, idx[j]);
    }
    w.assign(size_t(hi - lo + 1), 0.0);
    for (int j = 0; j < 4; ++j) w[size_t(idx[j] - lo)] += cw[j];
    // Catmull-Rom weights already sum to 1; keep them as they are.
    k.taps.push_back({uint32_t(lo), uint32_t(w.size()), k.weights.size()});
    for (double x : w) k.weights.push_back(float(x));
    k.maxCount = std::max(k.maxCount, uint32_t(w.size()));
  }
  return k;
}

// Premultiplied floats of one source row of the box: a = A/m, c = C/m · a.
template <class T>
void premultiplyRow(const T* src, uint32_t n, float m, float* out) {
  const float inv = 1.0f / m;
  for (uint32_t i = 0; i < n; ++i, src += 4, out += 4) {
    const float a = float(src[3]) * inv;
    out[0] = float(src[0]) * inv * a;
    out[1] = float(src[1]) * inv * a;
    out[2] = float(src[2]) * inv * a;
    out[3] = a;
  }
}

void filterAcross(const Kernel& k, const float* in, float* out) {
  for (const Taps& t : k.taps) {
    const float* w = &k.weights[t.off];
    const float* p = in + size_t(t.first) * 4;
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (uint32_t j = 0; j < t.count; ++j, p += 4) {
      s0 += w[j] * p[0], s1 += w[j] * p[1], s2 += w[j] * p[2], s3 += w[j] * p[3];
    }
    out[0] = s0, out[1] = s1, out[2] = s2, out[3] = s3;
    out += 4;
  }
}

// Premultiplied sums back to straight samples, rounding half up.
template <class T>
void storeRow(const float* acc, uint32_t n, float m, T* dst) {
  for (uint32_t i = 0; i < n; ++i, acc += 4, dst += 4) {
    // Values are clamped to 0..1 first, so truncation is the floor.
    const float a = gangClamp_(acc[3], 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c) {
      const float v = a > 0 ? gangClamp_(acc[c] / a, 0.0f, 1.0f) : 0.0f;
      dst[c] = T(uint32_t(v * m + 0.5f));
    }
    dst[3] = T(uint32_t(a * m + 0.5f));
  }
}

template <class T>
void filterImage(const Image& src, const PixelBox& box, Image& dst, const Kernel& kx, const Kernel& ky,
                 unsigned threads) {
  const float m = float(src.full());
  const T* sp = reinterpret_cast<const T*>(src.px.data());
  T* dp = reinterpret_cast<T*>(dst.px.data());
  const uint32_t dw = dst.w;
  parallelFor(
      dst.h,
      [&](size_t y0, size_t y1) {
        // A ring of source rows already filtered across, keyed by row index.
        const uint32_t slots = std::max<uint32_t>(2, std::min<uint32_t>(ky.maxCount, 4));
        std::vector<float> ring(size_t(slots) * dw * 4);
        std::vector<int64_t> ringRow(slots, -1);
        std::vector<float> pre(size_t(box.w) * 4), acc(size_t(dw) * 4);
        auto across = [&](uint32_t r) -> const float* {
          float* slot = &ring[size_t(r % slots) * dw * 4];
          if (ringRow[r % slots] != r) {
            premultiplyRow(sp + (size_t(box.y + r) * src.w + box.x) * 4, box.w, m, pre.data());
            filterAcross(kx, pre.data(), slot);
            ringRow[r % slots] = r;
          }
          return slot;
        };
        for (size_t y = y0; y < y1; ++y) {
          const Taps& t = ky.taps[y];
          const float* w = &ky.weights[t.off];
          float* out = acc.data();
          const size_t n = acc.size();
          {
            const float* row = across(t.first);
            const float w0 = w[0];
            for (size_t i = 0; i < n; ++i) out[i] = w0 * row[i];
          }
          for (uint32_t j = 1; j < t.count; ++j) {
            const float* row = across(t.first + j);
            const float wj = w[j];
            for (size_t i = 0; i < n; ++i) out[i] += wj * row[i];
          }
          storeRow(acc.data(), dw, m, dp + y * size_t(dw) * 4);
        }
      },
      threads);
}

void repeatImage(const Image& src, const PixelBox& box, Image& dst, uint32_t K, unsigned threads) {
  const size_t sb = src.sampleBytes() * 4;  // bytes per pixel
  parallelFor(
      dst.h,
      [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
          const uint8_t* s = src.px.data() + (size_t(box.y + y / K) * src.w + box.x) * sb;
          uint8_t* d = dst.px.data() + y * dst.rowBytes();
          for (uint32_t x = 0; x < box.w; ++x, s += sb)
            for (uint32_t k = 0; k < K; ++k, d += sb) std::memcpy(d, s, sb);
        }
      },
      threads);
}

bool inside(const Image& img, const PixelBox& box) {
  return uint64_t(box.x) + box.w <= img.w && uint64_t(box.y) + box.h <= img.h;
}

Result<Image> resample(const Image& img, const PixelBox& box, uint32_t dw, uint32_t dh, unsigned threads,
                       std::vector<uint8_t>* steal) {
  if (!inside(img, box)) return fail("the scaling box lies outside the image");
  if (box.w == 0 || box.h == 0) return fail("an empty image cannot be scaled");
  dw = std::max<uint32_t>(dw, 1);
  dh = std::max<uint32_t>(dh, 1);
  const uint32_t sw = box.w, sh = box.h;

  auto carry = [&](Image out) {
    out.dpi = double(gangExportDpi_());
    out.color = img.color;
    out.icc = img.icc;
    out.srgb = img.srgb;
    return out;
  };

  if (dw == sw && dh == sh) {
    Image out;
    out.w = dw, out.h = dh, out.depth = img.depth;
    if (steal != nullptr && box == img.whole()) {
      out.px = std::move(*steal);
    } else {
      Extracted e = gangExtract_(img, box);
      out.px.assign(e.bytes().begin(), e.bytes().end());
    }
    return carry(std::move(out));
  }

  auto made = gangNewImage_(dw, dh, img.depth);
  if (!made) return made;
  Image out = std::move(*made);

  const double k = double(dw) / sw;
  const double K = std::round(k);
  if (k >= 2 && std::abs(k - K) <= 1e-6 && uint64_t(dw) == uint64_t(sw) * uint64_t(K) &&
      uint64_t(dh) == uint64_t(sh) * uint64_t(K)) {
    repeatImage(img, box, out, uint32_t(K), threads);
    return carry(std::move(out));
  }
  const bool shrink = dw <= sw && dh <= sh;
  const Kernel kx = shrink ? areaKernel(sw, dw) : cubicKernel(sw, dw);
  const Kernel ky = shrink ? areaKernel(sh, dh) : cubicKernel(sh, dh);
  if (img.depth == 16) filterImage<uint16_t>(img, box, out, kx, ky, threads);
  else filterImage<uint8_t>(img, box, out, kx, ky, threads);
  return carry(std::move(out));
}

}  // namespace

PxSize gangPxSize_(const PixelBox& box, double srcDpi, double dstDpi) {
  auto side = [&](uint32_t n) -> uint32_t {
    const double v = std::floor(double(n) / srcDpi * dstDpi + 0.5);
    if (!(v >= 1)) return 1;  // NaN too
    return v >= 4294967295.0 ? 4294967295u : uint32_t(v);
  };
  return PxSize{side(box.w), side(box.h)};
}

Extracted gangExtract_(const Image& img, const PixelBox& box) {
  if (box == img.whole()) return Extracted(std::span<const uint8_t>(img.px));
  const uint32_t x = std::min(box.x, img.w), y = std::min(box.y, img.h);
  const uint32_t w = std::min(box.w, img.w - x), h = std::min(box.h, img.h - y);
  const size_t pb = img.sampleBytes() * 4;
  std::vector<uint8_t> out(size_t(w) * h * pb);
  for (uint32_t r = 0; r < h; ++r)
    std::memcpy(out.data() + size_t(r) * w * pb, img.px.data() + (size_t(y + r) * img.w + x) * pb, size_t(w) * pb);
  return Extracted(std::move(out));
}

Result<Image> gangResample_(const Image& img, const PixelBox& box, uint32_t dw, uint32_t dh, unsigned threads) {
  return resample(img, box, dw, dh, threads, nullptr);
}

Result<Image> gangResample_(Image&& img, const PixelBox& box, uint32_t dw, uint32_t dh, unsigned threads) {
  return resample(img, box, dw, dh, threads, &img.px);
}

}  // namespace korvu
