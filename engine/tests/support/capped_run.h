// Runs a piece of work in a child process under an address-space cap and a
// timeout, the way a hostile file meets a real machine: the child answers with
// a text through a pipe, and the parent learns how it ended, how long it took
// and how far its resident memory grew while the work ran. A case that runs away is stopped by the cap or
// the clock instead of taking the test machine down with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvu::testcap {

struct CappedOutcome {
  bool finished = false;    // the child returned normally (not killed, not crashed)
  bool timedOut = false;    // stopped by the clock
  std::string text;         // what the work returned
  uint64_t growthBytes = 0;  // the child's peak resident memory less what it started with
  double seconds = 0;       // wall time
};

// Runs `work` in a forked child with RLIMIT_AS at `capBytes` and a deadline of
// `timeoutSeconds`. Call it before the test starts threads of its own.
CappedOutcome runCapped(const std::function<std::string()>& work, uint64_t capBytes, unsigned timeoutSeconds);

// Whether caps can be used in this build (not under a sanitizer, whose shadow
// memory needs far more address space than any cap allows).
bool capsWork();

}  // namespace korvu::testcap
