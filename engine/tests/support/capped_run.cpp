#include "capped_run.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

namespace korvu::testcap {

namespace {

bool writeAll(int fd, const std::string& s) {
  size_t at = 0;
  while (at < s.size()) {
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
  const std::string want = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(want, 0) == 0) return std::strtoull(line.c_str() + want.size(), nullptr, 10) * 1024;
  return 0;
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

CappedOutcome runCapped(const std::function<std::string()>& work, uint64_t capBytes, unsigned timeoutSeconds) {
  CappedOutcome out;
  int fds[2];
  if (::pipe(fds) != 0) return out;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const rlimit cap{capBytes, capBytes};
    ::setrlimit(RLIMIT_AS, &cap);
    ::alarm(timeoutSeconds);  // SIGALRM ends the child
    // The child starts with the parent's pages (the test's inputs among
    // them); only what the work adds is its own. Writing 5 to clear_refs
    // resets the peak to the present.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = statusBytes("VmRSS");
    std::string text;
    try {
      text = work();
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
    }
    const uint64_t peak = statusBytes("VmHWM");
    const std::string growth = std::to_string(peak > before ? peak - before : 0);
    writeAll(fds[1], growth + "\n" + text);
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return out;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.text.append(buf, size_t(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  out.timedOut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  const size_t nl = out.text.find('\n');
  if (nl != std::string::npos) {
    out.growthBytes = std::strtoull(out.text.c_str(), nullptr, 10);
    out.text.erase(0, nl + 1);
  }
  return out;
}

}  // namespace korvu::testcap
