// The disk commands beside the plain system calls they wrap: what the safe
// write (temporary file + hard link or rename) and the whole-file read cost.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "disk.h"

namespace {

// Benchmarks here call functions more than once while finding an iteration count, and each call
// builds its own Folder. The destructor removes the whole tree when the call returns, so file
// numbering can restart at 0 without meeting files from the previous call.
struct Folder {
  std::string path;
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvu-bench-XXXXXX").string();
    // mkdtemp writes over the six X's in place, so it needs a mutable string, and it creates the
    // directory before returning its name.
    path = ::mkdtemp(tmpl.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

std::string payload(size_t size) {
  std::string bytes(size, '\0');
  // The first term repeats every 256 bytes, and the second shifts the pattern by one every 512
  // bytes: byte 1 is 131, while byte 513 is 132.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  return bytes;
}

// write may take only part of the buffer, so the loop resumes at `done` until all bytes are handed
// over. Empty input skips the loop and leaves an empty file. Nothing is synced to disk, so the
// time covers the system calls alone.
void plainWrite(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ssize_t done = 0;
  while (done < static_cast<ssize_t>(bytes.size())) done += ::write(fd, bytes.data() + done, bytes.size() - done);
  ::close(fd);
}

void BM_SafeWriteNewOnly(benchmark::State& state) {
  Folder dir;
  const std::string bytes = payload(static_cast<size_t>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    // The counter gives each iteration an unused name, since `dir` starts empty. Building the name
    // is timed here and in BM_PlainWrite alike, so it doesn't skew the comparison.
    auto r = korvu::safe_write(dir.path + "/GS-" + std::to_string(n++) + ".png", bytes, true);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_PlainWrite(benchmark::State& state) {
  Folder dir;
  const std::string bytes = payload(static_cast<size_t>(state.range(0)));
  int n = 0;
  for (auto _ : state) plainWrite(dir.path + "/GS-" + std::to_string(n++) + ".png", bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ReadBytes(benchmark::State& state) {
  Folder dir;
  const std::string file = dir.path + "/design.png";
  plainWrite(file, payload(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    auto r = korvu::read_bytes(file);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_PlainRead(benchmark::State& state) {
  Folder dir;
  const std::string file = dir.path + "/design.png";
  plainWrite(file, payload(static_cast<size_t>(state.range(0))));
  // Allocated and zeroed before timing, so its pages are already in memory. Once it is full, the
  // remaining length is 0 and read returns 0, which ends the loop.
  std::string into(static_cast<size_t>(state.range(0)), '\0');
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    ssize_t done = 0, n;
    while ((n = ::read(fd, into.data() + done, into.size() - done)) > 0) done += n;
    ::close(fd);
    benchmark::DoNotOptimize(into.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The same read into a buffer allocated afresh each time, as any command must.
void BM_PlainReadFreshBuffer(benchmark::State& state) {
  Folder dir;
  const std::string file = dir.path + "/design.png";
  plainWrite(file, payload(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    // new char[] leaves the bytes unset, so the first touch of the fresh pages falls inside read
    // and is timed, along with the allocation and release.
    std::unique_ptr<char[]> into(new char[static_cast<size_t>(state.range(0))]);
    const int fd = ::open(file.c_str(), O_RDONLY);
    ssize_t done = 0, n;
    while ((n = ::read(fd, into.get() + done, static_cast<size_t>(state.range(0)) - done)) > 0) done += n;
    ::close(fd);
    benchmark::DoNotOptimize(into.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ListDir(benchmark::State& state) {
  Folder dir;
  // One-byte files keep the setup short; the listing is measured by the number of entries.
  for (int i = 0; i < state.range(0); ++i) plainWrite(dir.path + "/design-" + std::to_string(i) + ".png", "x");
  for (auto _ : state) {
    auto r = korvu::list_dir(dir.path);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_SafeWriteNewOnly)->Arg(4 << 10)->Arg(8 << 20);
BENCHMARK(BM_PlainWrite)->Arg(4 << 10)->Arg(8 << 20);
BENCHMARK(BM_ReadBytes)->Arg(100 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(100 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadFreshBuffer)->Arg(100 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDir)->Arg(1000);

BENCHMARK_MAIN();
