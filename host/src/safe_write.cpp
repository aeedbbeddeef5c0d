// Writing without ever showing a partial file: make_dir, the safe write of
// write_text / write_bytes, and copy_file. Bytes go to a hidden temporary file
// beside the target, which then takes the final name by a hard link (new-only:
// the link fails if the name is taken, even by another computer at the same
// moment) or by a rename (replacing).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "disk.h"
#include "file_commit.h"
#include "fs_paths.h"
#include "os_text.h"
#include "unique_fd.h"

namespace korvu {

namespace {

bool isDir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and every missing one above it; 0 or an errno.
int makeDirAll(const std::string& path) {
  if (path.empty()) return 0;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int err = errno;
  if (err != ENOENT) return isDir(path) ? 0 : err;
  const auto parent = parentOf(path);
  if (!parent) return err;
  if (const int up = makeDirAll(*parent)) return up;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  err = errno;
  return isDir(path) ? 0 : err;
}

Result<Done> makeParent(const std::string& path) {
  const auto parent = parentOf(path);
  if (!parent || parent->empty()) return Done{};
  if (holdsNul(*parent)) return fail("Can't make the folder " + *parent + ": " + kNulInPath);
  if (const int err = makeDirAll(*parent)) return fail("Can't make the folder " + *parent + ": " + osReason(err));
  return Done{};
}

int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int writeTemp(const std::string& temp, const std::string& bytes) {
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return errno;
  if (const int err = writeAll(fd.get(), bytes.data(), bytes.size())) return err;
  if (fd.close() != 0) return errno;
  return 0;
}

int copyContents(int from, int to) {
  // copy_file_range keeps the data in the kernel; fall back to plain reads
  // where the file systems do not support it.
  bool kernelCopy = true;
  std::string buffer;
  for (;;) {
    if (kernelCopy) {
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL && errno != EPERM) return errno;
      kernelCopy = false;
      buffer.resize(size_t{1} << 20);
    }
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (const int err = writeAll(to, buffer.data(), static_cast<size_t>(n))) return err;
  }
}

// The <reason> of a failed copy into `temp`, or nothing.
std::optional<std::string> copyToTemp(const std::string& from, const std::string& temp) {
  if (holdsNul(from) || holdsNul(temp)) return std::string(kNulInPath);
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return osReason(errno);
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return osReason(errno);
  if (!S_ISREG(st.st_mode))
    return std::string("the source path is neither a regular file nor a symlink to a regular file");
  const mode_t perm = st.st_mode & 07777;
  UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm));
  if (!out) return osReason(errno);
  if (::fchmod(out.get(), perm) != 0) return osReason(errno);
  if (const int err = copyContents(in.get(), out.get())) return osReason(err);
  if (out.close() != 0) return osReason(errno);
  return std::nullopt;
}

// The commit is shared with korvu-cli (file_commit.h), so both claim names alike.
Result<Done> commit(const std::string& temp, const std::string& path, bool newOnly, const RetryPauses& pauses) {
  static_assert(COMMIT_ATTEMPTS == kCommitAttempts);
  auto done = commitPart(temp, path, newOnly, pauses.commit);
  if (!done) return fail(done.error());
  return Done{};
}

}  // namespace

Result<Done> make_dir(const std::string& path) {
  if (holdsNul(path)) return fail("Can't make the folder " + path + ": " + kNulInPath);
  if (const int err = makeDirAll(path)) return fail("Can't make the folder " + path + ": " + osReason(err));
  return Done{};
}

Result<Done> safe_write(const std::string& path, const std::string& bytes, bool newOnly, const RetryPauses& pauses) {
  if (auto made = makeParent(path); !made) return made;
  if (newOnly && exists(path)) return fail("exists:" + path + " is already there");
  if (holdsNul(path)) return fail("Can't write " + path + ": " + kNulInPath);
  const std::string temp = tempPathFor(path);
  if (const int err = writeTemp(temp, bytes)) {
    ::unlink(temp.c_str());
    return fail("Can't write " + path + ": " + osReason(err));
  }
  return commit(temp, path, newOnly, pauses);
}

Result<Done> copy_file(const std::string& from, const std::string& to, const RetryPauses& pauses) {
  if (exists(to)) return fail("exists:" + to + " already exists");
  if (auto made = makeParent(to); !made) return made;
  const std::string temp = tempPathFor(to);
  if (const auto reason = copyToTemp(from, temp)) {
    ::unlink(temp.c_str());
    return fail("Can't copy " + from + ": " + *reason);
  }
  return commit(temp, to, true, pauses);
}

}  // namespace korvu
