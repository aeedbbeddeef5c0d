#include "file_commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "file_read.h"

namespace korvu {

std::string partNameFor(std::string_view name) {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  const long long ns = since.count() < 0 ? 0 : duration_cast<nanoseconds>(since).count();
  return "." + std::string(name) + "." + std::to_string(::getpid()) + "-" + std::to_string(ns) + ".part";
}

Result<bool> commitPart(const std::string& part, const std::string& path, bool newOnly,
                        std::chrono::milliseconds pause) {
  auto taken = [&path] {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
  };
  std::string lastReason;
  for (int attempt = 0; attempt < COMMIT_ATTEMPTS; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(pause);
    if (newOnly) {
      if (::link(part.c_str(), path.c_str()) == 0) {
        ::unlink(part.c_str());
        return true;
      }
      if (errno == EEXIST || taken()) {
        ::unlink(part.c_str());
        return fail("exists:" + path + " is already there");
      }
      // No hard links here (some network and FAT file systems): a rename
      // still never shows a partial file, but can no longer refuse a name
      // taken after the check above.
    }
    if (::rename(part.c_str(), path.c_str()) == 0) return true;
    lastReason = osReason(errno);
  }
  ::unlink(part.c_str());
  return fail("Can't save " + path + ": " + lastReason);
}

}  // namespace korvu
