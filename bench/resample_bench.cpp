// Resampling speed: Catmull-Rom enlargement 1000 × 700 → 4167 × 2917 (72 DPI
// to 300) and area reduction 3450 × 3450 → 1725 × 1725 (600 DPI to 300), on one
// thread and on all, beside `vips resize` on the same pixels. The vips runs are
// whole processes reading and writing .v files, so VipsCopy/0 (small input)
// and VipsCopy/1 (large input) measure that overhead alone. vips does not
// premultiply alpha in `resize`; the engine does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "parallel.h"
#include "scale.h"

namespace {

korvu::Image design(uint32_t w, uint32_t h) {
  korvu::Image img = *korvu::gangNewImage_(w, h, 8);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.px8() + (size_t(y) * w + x) * 4;
      const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy) / (std::min(w, h) * 0.45);
      p[0] = uint8_t(128 + 100 * std::sin(x / 17.0));
      p[1] = uint8_t(128 + 100 * std::cos(y / 23.0));
      p[2] = uint8_t((x ^ y) & 255);
      p[3] = r < 0.95 ? 255 : r < 1 ? uint8_t((1 - r) / 0.05 * 255) : 0;
    }
  return img;
}

const korvu::Image& small() {
  static const korvu::Image img = design(1000, 700);
  return img;
}
const korvu::Image& large() {
  static const korvu::Image img = design(3450, 3450);
  return img;
}

void Cubic(benchmark::State& st) {
  const korvu::Image& src = small();
  for (auto _ : st) {
    auto r = korvu::gangResample_(src, src.whole(), 4167, 2917, unsigned(st.range(0)));
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * 4167 * 2917);
}

void Area(benchmark::State& st) {
  const korvu::Image& src = large();
  for (auto _ : st) {
    auto r = korvu::gangResample_(src, src.whole(), 1725, 1725, unsigned(st.range(0)));
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * 1725 * 1725);
}

// The same pixels as a vips image file, made once.
std::string vipsFile(const korvu::Image& img, const char* name) {
  const std::string raw = std::string("/tmp/korvu-resample-") + name + ".raw";
  const std::string v = std::string("/tmp/korvu-resample-") + name + ".v";
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(img.px.data()), std::streamsize(img.px.size()));
  const std::string cmd =
      "vips rawload " + raw + " " + v + " " + std::to_string(img.w) + " " + std::to_string(img.h) + " 4";
  if (std::system(cmd.c_str()) != 0) return "";
  std::remove(raw.c_str());
  return v;
}

void runVips(benchmark::State& st, const std::string& args) {
  const std::string threads = st.range(0) == 1 ? "VIPS_CONCURRENCY=1 " : "";
  const std::string cmd = threads + "vips " + args + " >/dev/null 2>&1";
  for (auto _ : st) {
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("vips failed");
  }
}

void VipsCubic(benchmark::State& st) {
  static const std::string in = vipsFile(small(), "small");
  runVips(st, "resize " + in + " /tmp/korvu-resample-out.v 4.167 --vscale " + std::to_string(2917.0 / 700) +
                  " --kernel cubic");
  st.SetItemsProcessed(int64_t(st.iterations()) * 4167 * 2917);
}

void VipsArea(benchmark::State& st) {
  static const std::string in = vipsFile(large(), "large");
  runVips(st, "resize " + in + " /tmp/korvu-resample-out.v 0.5 --kernel linear");
  st.SetItemsProcessed(int64_t(st.iterations()) * 1725 * 1725);
}

// Process start, load and save alone, for the small and the large input.
void VipsCopy(benchmark::State& st) {
  static const std::string small_ = vipsFile(small(), "small");
  static const std::string large_ = vipsFile(large(), "large");
  runVips(st, "copy " + (st.range(0) == 0 ? small_ : large_) + " /tmp/korvu-resample-out.v");
}

const int64_t kAll = int64_t(korvu::parallelThreads());
BENCHMARK(Cubic)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsCubic)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Area)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsArea)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
