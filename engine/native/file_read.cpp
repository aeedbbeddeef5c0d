#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "big_alloc.h"

namespace korvu {

std::string osReason(int err) {
  return std::generic_category().message(err) + " (os error " + std::to_string(err) + ")";
}

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Failure cantRead(const std::string& path, const std::string& reason) {
  return fail("Can't read " + path + ": " + reason);
}

}  // namespace

Result<FileBytes> readFileBytes(const std::string& path, uint64_t maxBytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) return cantRead(path, osReason(errno));
  struct stat st{};
  if (::fstat(f.fd, &st) != 0) return cantRead(path, osReason(errno));
  if (S_ISDIR(st.st_mode)) return cantRead(path, "it is a folder");
  if (!S_ISREG(st.st_mode)) return cantRead(path, "it is not a regular file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > maxBytes) return cantRead(path, "it is larger than " + std::to_string(maxBytes >> 20) + " MB");
  // A file that grows while it is read is cut at the size seen; one that
  // shrinks ends where it ends.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!data) return cantRead(path, "out of memory");
  gangAdviseHugePages_(data.get(), size_t(size));  // read() faults every page in; fewer, larger ones
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(f.fd, data.get() + got, static_cast<size_t>(size - got));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return cantRead(path, osReason(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return FileBytes(std::move(data), got);
}

}  // namespace korvu
