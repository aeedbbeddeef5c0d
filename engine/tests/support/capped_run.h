// Running a piece of work in a child process under a memory cap
// (RLIMIT_AS) and a time limit, so a test can show that hostile input is
// refused in words without ever allocating its way to the machine's limit.
// Under AddressSanitizer, which reserves terabytes of address space up front,
// the cap is left off and only the time limit holds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvu::testcap {

struct Outcome {
  bool exited = false;     // ended by itself (not killed by a signal or the time limit)
  int status = -1;         // exit status when it exited
  std::string out;         // what it wrote: the function's text, or the program's standard output
  std::string err;         // the program's standard error
};

inline constexpr size_t kDefaultCap = size_t{1} << 30;  // 1 GiB

// Runs `work` in a forked child; its returned text comes back in `out`.
Outcome runCapped(const std::function<std::string()>& work, size_t capBytes = kDefaultCap, int seconds = 60);

// Runs a program (argv[0] is its path) the same way.
Outcome runProgramCapped(const std::vector<std::string>& argv, size_t capBytes = kDefaultCap, int seconds = 60);

}  // namespace korvu::testcap
