// Opening a customer folder cold: 60 real-size designs (3000–4500 px a side,
// 8- and 16-bit, photographic art with soft transparent edges) until every
// design has its facts and thumbnail.
//   native: the host's inspect_design, all 60 asked at once, on its worker pool
//   engine.wasm: the demo's way, inspect on one design after another under Node
//                (bench/inspect_wasm.mjs; without the canvas thumbnail Node lacks)
// The folder is made once under the temporary folder and kept for later runs
// (the files are only read, so the page cache is warm: "cold" means no facts
// are known yet). Also reports the native side's peak memory, measured in a
// child process that does one folder open and nothing else.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec.h"
#include "command_lanes.h"
#include "png_chunk.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDesigns = 60;
const fs::path kFolder = fs::temp_directory_path() / "korvu-inspect-bench-v1";

void putChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  const korvu::PngChunk c = korvu::gangChunk_(type, data);
  out.insert(out.end(), c.head.begin(), c.head.end());
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), c.crc.begin(), c.crc.end());
}

// Smooth colour fields with grain, inside an ellipse whose last tenth fades
// out (the soft edge of a cut-out photo); clear outside it.
std::vector<uint8_t> design(int i) {
  const uint32_t w = 3000 + uint32_t(i * 389) % 1501, h = 3000 + uint32_t(i * 701) % 1501;
  const bool deep = i % 3 == 2;
  const size_t bytes = deep ? 2 : 1;
  std::vector<float> colX(size_t(w) * 3), colY(size_t(h) * 3);
  for (uint32_t x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) colX[x * 3 + c] = 60.f * std::sin(float(x) * (0.002f + 0.001f * c) + float(i + c));
  for (uint32_t y = 0; y < h; ++y)
    for (int c = 0; c < 3; ++c) colY[y * 3 + c] = 60.f * std::cos(float(y) * (0.003f - 0.0007f * c) + float(i * c));
  const size_t row = size_t(w) * 4 * bytes;
  std::vector<uint8_t> lines((row + 1) * h);
  std::vector<uint8_t> raw(row);
  uint32_t seed = 2463534242u + uint32_t(i);
  for (uint32_t y = 0; y < h; ++y) {
    const float dy = (float(y) - h / 2.f) / (h * 0.45f);
    for (uint32_t x = 0; x < w; ++x) {
      const float dx = (float(x) - w / 2.f) / (w * 0.45f);
      const float d = std::sqrt(dx * dx + dy * dy);
      const float a = d < 0.9f ? 1.f : d < 1.f ? (1.f - d) * 10.f : 0.f;
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      const float grain = float(int(seed & 15) - 8);
      float s[4];
      for (int c = 0; c < 3; ++c)
        s[c] = std::clamp(128.f + colX[x * 3 + c] + colY[y * 3 + c] + grain, 0.f, 255.f) / 255.f;
      s[3] = a;
      for (int c = 0; c < 4; ++c) {
        uint8_t* p = &raw[(size_t(x) * 4 + c) * bytes];
        if (deep) {
          const uint32_t v = uint32_t(s[c] * 65535.f + 0.5f) ^ (seed >> 20 & 7);
          p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
        } else {
          p[0] = uint8_t(s[c] * 255.f + 0.5f);
        }
      }
    }
    uint8_t* line = &lines[y * (row + 1)];
    line[0] = 1;  // Sub
    const size_t px = 4 * bytes;
    for (size_t k = 0; k < row; ++k) line[1 + k] = uint8_t(raw[k] - (k >= px ? raw[k - px] : 0));
  }
  const std::vector<uint8_t> z = korvu::codec::deflateZlib(lines, 6);
  std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
  uint8_t ihdr[13] = {};
  korvu::gangPutU32_(ihdr, w);
  korvu::gangPutU32_(ihdr + 4, h);
  ihdr[8] = deep ? 16 : 8, ihdr[9] = 6;
  putChunk(out, "IHDR", ihdr);
  uint8_t phys[9] = {};
  korvu::gangPutU32_(phys, 11811), korvu::gangPutU32_(phys + 4, 11811), phys[8] = 1;
  putChunk(out, "pHYs", phys);
  putChunk(out, "IDAT", z);
  putChunk(out, "IEND", {});
  return out;
}

std::string nameOf(int i) { return "design-" + std::to_string(100 + i) + ".png"; }

void makeFolder() {
  if (fs::exists(kFolder / "complete")) return;
  std::fprintf(stderr, "making %d designs in %s (once)...\n", kDesigns, kFolder.c_str());
  fs::create_directories(kFolder);
  std::vector<std::thread> threads;
  std::mutex m;
  int next = 0;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency() / 2); ++t)
    threads.emplace_back([&] {
      for (;;) {
        int i;
        {
          std::lock_guard lock(m);
          if (next == kDesigns) return;
          i = next++;
        }
        const auto png = design(i);
        std::ofstream(kFolder / nameOf(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
      }
    });
  for (auto& t : threads) t.join();
  std::ofstream(kFolder / "complete") << "ok\n";
}

class NoLauncher : public korvu::Launcher {
 public:
  korvu::Result<korvu::Done> open(const std::string&) override { return korvu::fail("no"); }
  korvu::Result<korvu::Done> reveal(const std::string&) override { return korvu::fail("no"); }
};

// Asks for every design's facts at once, as opening the customer does, and
// waits for the last answer. Returns how many answers carried an error.
int openFolder(korvu::CommandLanes& lanes) {
  fs::remove_all(kFolder / ".thumbs");
  std::vector<std::promise<std::string>> answers(kDesigns);
  for (int i = 0; i < kDesigns; ++i) {
    const std::string file = nameOf(i);
    lanes.run(
        korvu::EngineCommand{korvu::InspectDesign{(kFolder / file).string(), (kFolder / ".thumbs" / file).string()}},
        [&answers, i](korvu::Result<korvu::Answer> a) { answers[i].set_value(a ? a->body : a.error()); });
  }
  int errors = 0;
  for (auto& a : answers) errors += a.get_future().get().find("\"error\"") != std::string::npos;
  return errors;
}

// The best of each side's runs, for the ratio printed at the end.
double gNativeMs = 0, gWasmMs = 0;

void BM_OpenFolderNative(benchmark::State& state) {
  NoLauncher launcher;
  korvu::CommandLanes lanes(launcher, [] { return korvu::UserFolders{}; });
  int errors = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    errors = openFolder(lanes);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    gNativeMs = gNativeMs == 0 ? ms : std::min(gNativeMs, ms);
  }
  state.counters["designs"] = kDesigns;
  state.counters["errors"] = errors;
}
BENCHMARK(BM_OpenFolderNative)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The engine.wasm path through Node; its JSON line, or empty when it cannot run.
std::string wasmRun() {
  const std::string cmd =
      std::string("cd '") + KORVU_SOURCE_DIR + "' && node bench/inspect_wasm.mjs '" + kFolder.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  return ::pclose(p) == 0 ? out : std::string();
}

// Timed by the script itself (module start-up and bundling left out).
void BM_OpenFolderWasm(benchmark::State& state) {
  for (auto _ : state) {
    const std::string line = wasmRun();
    const auto at = line.find("\"ms\":");
    if (at == std::string::npos) {
      state.SkipWithError("node bench/inspect_wasm.mjs did not run");
      return;
    }
    const double ms = std::stod(line.substr(at + 5));
    state.SetIterationTime(ms / 1000);
    gWasmMs = gWasmMs == 0 ? ms : std::min(gWasmMs, ms);
    state.counters["errors"] = line.find("\"errors\":0") == std::string::npos;
  }
  state.counters["designs"] = kDesigns;
}
BENCHMARK(BM_OpenFolderWasm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// One folder open in a child process: its peak resident memory in MiB, and the
// processor time it took over all threads.
struct ChildCost {
  double peakMiB = 0;
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

ChildCost nativeChildCost() {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    NoLauncher launcher;
    korvu::CommandLanes lanes(launcher, [] { return korvu::UserFolders{}; });
    ::_exit(openFolder(lanes) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {double(usage.ru_maxrss) / 1024, sec(usage.ru_utime) + sec(usage.ru_stime),
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

}  // namespace

int main(int argc, char** argv) {
  makeFolder();
  const ChildCost cost = nativeChildCost();
  std::printf("native, one folder open in a child process: peak memory %.0f MiB, %.1f s of processor time in %.1f s\n",
              cost.peakMiB, cost.cpuSeconds, cost.wallSeconds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gNativeMs > 0 && gWasmMs > 0)
    std::printf("folder of %d designs: native %.2f s, engine.wasm %.2f s (inspect only): native %.1fx faster\n",
                kDesigns, gNativeMs / 1000, gWasmMs / 1000, gWasmMs / gNativeMs);
  return 0;
}
