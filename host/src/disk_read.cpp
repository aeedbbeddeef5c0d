// The reading commands: list_dir, exists, read_bytes, read_head, read_text.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "disk.h"
#include "file_stamp.h"
#include "os_text.h"
#include "unique_fd.h"

namespace korvu {

namespace {

Failure cantRead(const std::string& path, const std::string& reason) {
  return fail("Can't read " + path + ": " + reason);
}
Failure cantRead(const std::string& path, int err) { return cantRead(path, osReason(err)); }

// Reads until `want` bytes are in or the file ends; 0 or an errno.
int readUpTo(int fd, std::string& out, size_t want) {
  // `want` is the total size of `out`, not an amount to add, so a second call with a larger `want`
  // carries on where the first stopped.
  while (out.size() < want) {
    // Each pass grows the buffer by at most 1 MiB: a `want` of 2.5 MiB is asked for as 1, 1 and
    // 0.5.
    const size_t chunk = std::min<size_t>(want - out.size(), size_t{1} << 20);
    const size_t at = out.size();
    out.resize(at + chunk);
    const ssize_t n = ::read(fd, out.data() + at, chunk);
    if (n < 0) {
      // The unread chunk is dropped before errno is looked at, so a retry after EINTR appends at
      // the same place and no zero filler stays in `out`.
      out.resize(at);
      if (errno == EINTR) continue;
      return errno;
    }
    // A short read is trimmed to what arrived and the loop asks again; only a read of 0 counts as
    // the end.
    out.resize(at + static_cast<size_t>(n));
    if (n == 0) break;
  }
  return 0;
}

Result<std::string> readWhole(const std::string& path) {
  if (holdsNul(path)) return cantRead(path, kNulInPath);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return cantRead(path, errno);
  struct stat st{};
  size_t expected = 0;
  // The size is just a hint. If fstat fails, or the file isn't regular or reports size 0,
  // `expected` stays 0 and the loop below does all the reading.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) expected = static_cast<size_t>(st.st_size);
  std::string out;
  // One buffer of the size seen, plus room to notice a file that grew since.
  out.reserve(expected + 65536);
  if (const int err = readUpTo(fd.get(), out, expected)) return cantRead(path, err);
  for (;;) {
    // A round that comes back short has met the end. For a 10-byte file the call above fills 10,
    // this one aims for 65546, gets nothing more and stops.
    const size_t before = out.size();
    if (const int err = readUpTo(fd.get(), out, before + 65536)) return cantRead(path, err);
    if (out.size() < before + 65536) break;
  }
  return out;
}

}  // namespace

bool exists(const std::string& path) {
  struct stat st{};
  return !holdsNul(path) && ::stat(path.c_str(), &st) == 0;
}

Result<std::vector<DirEntry>> list_dir(const std::string& path) {
  std::vector<DirEntry> entries;
  // A missing folder gives an empty list, not a failure.
  if (!exists(path)) return entries;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return cantRead(path, errno);
  const int dfd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) break;  // an error part-way ends the listing quietly, like an unreadable item
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    // The raw name is looked up relative to the open folder, without following links, so a link to
    // a folder isn't marked as a folder.
    if (::fstatat(dfd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const FileStamp stamp = stampOf(st);
    entries.push_back(DirEntry{lossyUtf8(name), S_ISDIR(st.st_mode), stamp.size, stamp.modified});
  }
  ::closedir(dir);
  return entries;
}

Result<std::string> read_bytes(const std::string& path) { return readWhole(path); }

Result<std::string> read_head(const std::string& path, uint64_t len) {
  if (holdsNul(path)) return cantRead(path, kNulInPath);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return cantRead(path, errno);
  // The cap is applied in 64 bits before narrowing. A shorter file simply yields fewer bytes.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(len, kReadHeadMax));
  std::string out;
  out.reserve(want);
  if (const int err = readUpTo(fd.get(), out, want)) return cantRead(path, err);
  return out;
}

Result<std::optional<std::string>> read_text(const std::string& path) {
  // No value means missing; an existing empty file gives an empty string.
  if (!exists(path)) return std::optional<std::string>();
  auto bytes = readWhole(path);
  if (!bytes) return fail(bytes.error());
  if (!validUtf8(*bytes)) return fail("Can't read " + path + ": stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace korvu
