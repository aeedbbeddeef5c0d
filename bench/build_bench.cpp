// A full sheet build of a realistic job: 20 distinct designs of about
// 3000 × 3000 pixels (14 at 300 DPI, 6 at 150 DPI and half the pixels, so all
// print about 10 in wide), 120 copies, 22 in film cut at 120 in, shop gap
// fillers on, drawn cuts and labels off. Sheets stream to a counting sink.
//
// Each run happens in a child process so its peak memory is its own:
// counters wall_s, cpu_s (every thread), peak_mb (VmHWM), sheets. The second
// family runs the same job at 60 in and 240 in sheets: the peak memory must
// not grow with the sheet length.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "build.h"

namespace {

using namespace korvu;

Image art(uint32_t w, uint32_t h, uint32_t seed) {
  Image img;
  img.w = w;
  img.h = h;
  img.px.resize(size_t(w) * h * 4);
  uint32_t r = seed * 2654435761u + 7;
  const double cx = w / 2.0, cy = h / 2.0, rad = std::min(w, h) * 0.48;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.px[(size_t(y) * w + x) * 4];
      const double a = std::clamp(rad - std::hypot(x - cx, (y - cy) * 0.9), 0.0, 1.0);
      r = r * 1664525u + 1013904223u;
      const int noise = seed % 3 == 0 ? int(r >> 29) - 4 : 0;
      p[0] = uint8_t(std::clamp(int(x * 255 / w) + noise, 0, 255));
      p[1] = ((x / 97 + y / 131 + seed) % 5) == 0 ? uint8_t(40 * seed)
                                                  : uint8_t(std::clamp(int(y * 255 / h) + noise, 0, 255));
      p[2] = uint8_t((seed * 60 + (x + y) / 16) & 0xff);
      p[3] = uint8_t(std::lround(a * 255));
      if (p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
  return img;
}

// The art as a PNG file at `dpi`, written by the sheet writer itself (one
// piece, no margin), which is as good a PNG as any for the reader.
std::vector<uint8_t> pngOf(const Image& img, double dpi) {
  SheetSource src{&img, img.w, img.h, ""};
  WriterSettings s;
  s.sheetW = img.w;
  s.dpi = dpi;
  SheetOutput out;
  out.compress.level = 3;
  const SheetTake take{};
  auto r = gangWrite_(std::span(&take, 1), std::span(&src, 1), s, out);
  return r ? std::move(r->blob) : std::vector<uint8_t>{};
}

struct Job {
  std::vector<std::vector<uint8_t>> files;
  std::vector<double> dpi;
  std::vector<std::vector<uint8_t>> fillers;
  Job() {
    for (uint32_t i = 0; i < 20; ++i) {
      const bool low = i % 10 >= 7;  // 6 of 20 at 150 DPI
      const uint32_t side = 2800 + (i * 37) % 400;
      const uint32_t w = low ? side / 2 : side, h = low ? (side - 150) / 2 : side - 150;
      files.push_back(pngOf(art(w, h, i + 1), low ? 150 : 300));
      dpi.push_back(low ? 150 : 300);
    }
    for (uint32_t i = 0; i < 3; ++i) fillers.push_back(pngOf(art(240 + 60 * i, 300, 50 + i), 300));
  }
};

const Job& job() {
  static const Job j;
  return j;
}

struct Discard final : ByteSink {
  bool write(std::span<const uint8_t>) override { return true; }
};

struct Measured {
  double wall = 0, cpu = 0, peakMb = 0;
  size_t sheets = 0;
  bool ok = false;
};

double peakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

Measured runBuild(double lengthIn, unsigned threads) {
  const Job& j = job();
  std::vector<DesignInput> designs;
  for (size_t i = 0; i < j.files.size(); ++i) {
    DesignInput d;
    d.itemNumber = "Customer " + std::to_string(i % 4) + " / design-" + std::to_string(i) + ".png";
    d.bytes = j.files[i];
    d.qty = 6;
    designs.push_back(std::move(d));
  }
  BuildOptions o;
  o.maxLengthIn = lengthIn;
  o.fillGaps = true;
  o.fillers.emplace();
  for (size_t i = 0; i < j.fillers.size(); ++i) {
    FillerInput f;
    f.id = "Shop / filler-" + std::to_string(i) + ".png";
    f.bytes = j.fillers[i];
    f.shop = true;
    o.fillers->push_back(std::move(f));
  }
  o.dropBytes = true;
  o.threads = threads;
  Discard sink;
  o.sheetSink = [&](size_t, size_t) -> ByteSink* { return &sink; };
  const auto t0 = std::chrono::steady_clock::now();
  auto r = gangBuild_(designs, o);
  Measured m;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  m.cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  m.peakMb = peakMb();
  m.ok = r.ok();
  m.sheets = r.ok() ? r->sheets.size() : 0;
  if (!r.ok()) std::fprintf(stderr, "build failed: %s\n", r.error().c_str());
  return m;
}

// Runs the build in a child so its CPU time and peak memory are its own.
Measured inChild(double lengthIn, unsigned threads) {
  job();  // the files are made once, before forking, and shared
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Measured m = runBuild(lengthIn, threads);
    const ssize_t n = write(fds[1], &m, sizeof m);
    _exit(n == ssize_t(sizeof m) ? 0 : 1);
  }
  close(fds[1]);
  Measured m;
  if (read(fds[0], &m, sizeof m) != ssize_t(sizeof m)) m.ok = false;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return m;
}

void report(benchmark::State& state, const Measured& m) {
  if (!m.ok) state.SkipWithError("the build failed");
  state.SetIterationTime(m.wall);
  state.counters["wall_s"] = m.wall;
  state.counters["cpu_s"] = m.cpu;
  state.counters["peak_mb"] = m.peakMb;
  state.counters["sheets"] = double(m.sheets);
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) report(state, inChild(double(state.range(0)), unsigned(state.range(1))));
}
BENCHMARK(BM_Build)
    ->ArgNames({"lengthIn", "threads"})
    ->Args({120, 0})
    ->Args({120, 1})
    ->Args({60, 0})
    ->Args({240, 0})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
