#include "capped_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace korvu::testcap {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCapWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCapWorks = false;
#else
constexpr bool kCapWorks = true;
#endif
#else
constexpr bool kCapWorks = true;
#endif

void limit(size_t capBytes, int seconds) {
  if (kCapWorks) {
    const rlimit as{capBytes, capBytes};
    setrlimit(RLIMIT_AS, &as);
  }
  const rlimit cpu{rlim_t(seconds), rlim_t(seconds)};
  setrlimit(RLIMIT_CPU, &cpu);
}

// Reads both pipes until they close or the time runs out; then reaps the child.
Outcome collect(pid_t pid, int outFd, int errFd, int seconds) {
  Outcome o;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&o.out, &o.err};
  int open = errFd >= 0 ? 2 : 1;
  char buf[65536];
  bool late = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      break;
    }
    if (poll(fds, errFd >= 0 ? 2 : 1, int(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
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
  if (late) kill(pid, SIGKILL);
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  o.exited = !late && WIFEXITED(status);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

}  // namespace

Outcome runCapped(const std::function<std::string()>& work, size_t capBytes, int seconds) {
  int p[2];
  if (pipe(p) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    limit(capBytes, seconds);
    const std::string text = work();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(p[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    _exit(0);
  }
  close(p[1]);
  return collect(pid, p[0], -1, seconds);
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
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return collect(pid, out[0], err[0], seconds);
}

}  // namespace korvu::testcap
