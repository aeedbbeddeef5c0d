/*
 * Forks a child, puts limits on it, and gathers what it writes through pipes until they close or
 * the deadline passes. Both entry points share the limits and the collecting loop; they differ in
 * what the child does, which is either to call a function and send its text back or to exec a
 * program. A work function's memory growth travels in front of its text in the same pipe, and the
 * parent splits the two.
 */
#include "capped_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>

namespace korvu::testcap {
namespace {

// Called in the child after the fork, so the parent keeps its own limits. Soft and hard limits are
// equal, which leaves an unprivileged child no room to raise them.
void limit(size_t capBytes, int seconds) {
  if (capsWork()) {
    const rlimit as{capBytes, capBytes};
    setrlimit(RLIMIT_AS, &as);
  }
  // This counts processor time only. A child that sleeps or blocks uses none and is stopped by the
  // wall clock in collect.
  const rlimit cpu{rlim_t(seconds), rlim_t(seconds)};
  setrlimit(RLIMIT_CPU, &cpu);
}

bool writeAll(int fd, const std::string& s) {
  size_t at = 0;
  while (at < s.size()) {
    // A write may take only part of the data, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or 0.
uint64_t statusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The colon makes the whole field name match and not just a prefix of it. The file gives kB,
  // hence the 1024.
  const std::string want = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(want, 0) == 0) return std::strtoull(line.c_str() + want.size(), nullptr, 10) * 1024;
  return 0;
}

// Reads both pipes until they close or the time runs out; then reaps the child.
Outcome collect(pid_t pid, int outFd, int errFd, int seconds) {
  Outcome o;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&o.out, &o.err};
  int open = errFd >= 0 ? 2 : 1;
  char buf[65536];
  bool late = false;
  while (open > 0) {
    // Worked out afresh each round, so the limit holds for the whole run and not for each wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      break;
    }
    if (poll(fds, errFd >= 0 ? 2 : 1, int(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed writer may be reported as a hangup without POLLIN; the read that follows then
      // returns 0 and retires the pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // The kill has to come before waitpid, which would otherwise wait for a child that is still
  // running.
  if (late) kill(pid, SIGKILL);
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.exited = !late && WIFEXITED(status);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.timedOut = late || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU);
  return o;
}

}  // namespace

bool capsWork() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

Outcome runCapped(const std::function<std::string()>& work, size_t capBytes, int seconds) {
  int p[2];
  if (pipe(p) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    limit(capBytes, seconds);
    // The child starts with the parent's pages (the test's inputs among
    // them); only what the work adds is its own. Writing 5 to clear_refs
    // resets the peak to the present.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = statusBytes("VmRSS");
    std::string text;
    try {
      text = work();
    } catch (const std::exception& e) {
      // An exception becomes the text, and the child still exits with 0.
      text = std::string("exception: ") + e.what();
    }
    const uint64_t peak = statusBytes("VmHWM");
    // The first line is the growth and the rest is the text, which may hold newlines of its own.
    // The comparison keeps the unsigned difference from wrapping.
    writeAll(p[1], std::to_string(peak > before ? peak - before : 0) + "\n" + text);
    // _exit leaves out the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  // While the parent holds a write end, the pipe never reports its end.
  close(p[1]);
  if (pid < 0) {
    close(p[0]);
    return {};
  }
  Outcome o = collect(pid, p[0], -1, seconds);
  const size_t nl = o.out.find('\n');
  // A child that died before writing leaves no newline, and growth stays 0.
  if (nl != std::string::npos) {
    o.growthBytes = std::strtoull(o.out.c_str(), nullptr, 10);
    o.out.erase(0, nl + 1);
  }
  return o;
}

Outcome runProgramCapped(const std::vector<std::string>& argv, size_t capBytes, int seconds) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    limit(capBytes, seconds);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv returns only on failure. The limits set above stay in force in the new program.
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return collect(pid, out[0], err[0], seconds);
}

}  // namespace korvu::testcap
