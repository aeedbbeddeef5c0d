// Running a piece of work, or a program, in a child process under a memory cap
// (RLIMIT_AS) and a time limit, the way a hostile file meets a real machine: a
// test shows that hostile input is refused in words without ever allocating
// its way to the machine's limit, and learns how the child ended, how long it
// took and how far its resident memory grew. A case that runs away is stopped
// by the cap or the clock instead of taking the test machine down with it.
// Under a sanitizer, which reserves terabytes of address space up front, the
// cap is left off and only the time limit holds (capsWork() says which).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvu::testcap {

struct Outcome {
  bool exited = false;       // ended by itself (not killed by a signal or the time limit)
  int status = -1;           // exit status when it exited
  bool timedOut = false;     // stopped by the clock
  std::string out;           // what it wrote: the function's text, or the program's standard output
  std::string err;           // the program's standard error
  uint64_t growthBytes = 0;  // peak resident memory less what the child started with (work functions only)
  double seconds = 0;        // wall time

  // The work returned (or the program exited 0) within its limits.
  bool finished() const { return exited && status == 0; }
};

inline constexpr size_t kDefaultCap = size_t{1} << 30;  // 1 GiB

// Whether caps can be used in this build (not under a sanitizer).
bool capsWork();

// Runs `work` in a forked child; its returned text comes back in `out`. Call
// it before the test starts threads of its own.
Outcome runCapped(const std::function<std::string()>& work, size_t capBytes = kDefaultCap, int seconds = 60);

// Runs a program (argv[0] is its path) the same way.
Outcome runProgramCapped(const std::vector<std::string>& argv, size_t capBytes = kDefaultCap, int seconds = 60);

}  // namespace korvu::testcap
