// Two processes racing for one name with new-only writes: exactly one wins
// each round, the other is told "exists:", and the name never shows a partial
// file to a reader watching it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "disk.h"
#include "temp_dir.h"

namespace korvu {
namespace {

using test::partFiles;
using test::readFile;
using test::TempDir;

constexpr int kWon = 0, kExists = 1, kOther = 2;

pid_t writer(const std::string& path, const std::string& bytes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto r = safe_write(path, bytes, true);
    ::_exit(r.ok() ? kWon : r.error() == "exists:" + path + " is already there" ? kExists : kOther);
  }
  return pid;
}

int exitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NewOnlyRace, ExactlyOneWriterWinsAndNoReaderSeesAPartialFile) {
  TempDir dir;
  const std::string a(400000, 'a'), b(600000, 'b');
  for (int round = 0; round < 150; ++round) {
    const std::string path = dir / ("GS-" + std::to_string(round) + ".png");
    const pid_t first = writer(path, a);
    const pid_t second = writer(path, b);
    // Watch the name while they race.
    int partial = 0;
    for (int i = 0; i < 50; ++i) {
      if (!exists(path)) continue;
      const std::string seen = readFile(path);
      if (seen != a && seen != b) ++partial;
    }
    const int x = exitCode(first), y = exitCode(second);
    ASSERT_TRUE((x == kWon && y == kExists) || (x == kExists && y == kWon))
        << "round " << round << ": " << x << " " << y;
    const std::string final = readFile(path);
    EXPECT_EQ(final, x == kWon ? a : b);
    EXPECT_EQ(partial, 0);
  }
  EXPECT_EQ(partFiles(dir.path()), 0);
}

}  // namespace
}  // namespace korvu
