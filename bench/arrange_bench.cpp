// How long the sheet plan's arrangements take: gangArrange_ in every layout
// mode for a job of mixed designs on a 22 in sheet held to 60 in per sheet,
// with 5 gap fillers. The plan arranges once per mode on every change, so
// "FourModePlan" is the figure the operator waits for.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "split.h"

namespace {

using namespace korvu;

constexpr int64_t kDpi = 300;
constexpr int64_t kWidth = 22 * kDpi - 2 * 38;  // 22 in less the edge margins
constexpr int64_t kGap = 38;                    // 1/8 in
constexpr int64_t kLimit = 60 * kDpi - 2 * 38;  // 60 in less the edge margins

// A job as a shop sends it: a couple of dozen designs of mixed sizes from a
// few customers, each in some quantity, copies of one design side by side.
std::vector<Piece> job(int pieces) {
  std::mt19937 rng(20261217);
  auto inches = [&](double lo, double hi) {
    return int64_t(std::uniform_real_distribution<double>(lo, hi)(rng) * kDpi + 0.5);
  };
  const char* customers[] = {"Acme Tees", "Bright Signs", "Shop 2", "Shop 10"};
  struct Design {
    int64_t w, h;
    const char* customer;
  };
  std::vector<Design> designs;
  for (int k = 0; k < 24; ++k) {
    const bool big = k % 4 == 0;
    designs.push_back({big ? inches(6, 11) : inches(1, 5), big ? inches(6, 12) : inches(1, 5), customers[k % 4]});
  }
  std::vector<Piece> out;
  for (size_t d = 0; int(out.size()) < pieces; d = (d + 1) % designs.size()) {
    const int qty = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int q = 0; q < qty && int(out.size()) < pieces; ++q)
      out.push_back({designs[d].w, designs[d].h, designs[d].customer});
  }
  return out;
}

std::vector<FillerSize> fillers() {
  return {{"Shop 2 / star.png", 300, 300, "Shop 2", true},
          {"Acme Tees / tag.png", 450, 150, "Acme Tees", false},
          {"Bright Signs / dot.png", 150, 150, "Bright Signs", false},
          {"Shop 10 / logo.png", 600, 240, "Shop 10", true},
          {"Acme Tees / mini.png", 90, 120, "Acme Tees", false}};
}

void arrangeModes(benchmark::State& state, std::vector<std::string_view> modes) {
  const auto pieces = job(int(state.range(0)));
  const auto fill = fillers();
  size_t sheets = 0;
  for (auto _ : state) {
    for (std::string_view mode : modes) {
      auto r = gangArrange_(pieces, kWidth, kGap, mode, kLimit, fill, FillerRules{true, 20.0});
      sheets = r ? r->size() : 0;
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["sheets"] = double(sheets);
  state.SetComplexityN(state.range(0));
}

void FourModePlan(benchmark::State& state) { arrangeModes(state, {"tight", "rows", "bands", "upright"}); }
void Tight(benchmark::State& state) { arrangeModes(state, {"tight"}); }
void Rows(benchmark::State& state) { arrangeModes(state, {"rows"}); }
void Bands(benchmark::State& state) { arrangeModes(state, {"bands"}); }
void Upright(benchmark::State& state) { arrangeModes(state, {"upright"}); }

BENCHMARK(FourModePlan)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(Tight)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Bands)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Upright)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
