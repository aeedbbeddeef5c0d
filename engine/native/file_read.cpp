#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "big_alloc.h"

namespace korvu {

std::string osReason(int err) {
  return std::generic_category().message(err) + " (os error " + std::to_string(err) + ")";
}

namespace {

// A file descriptor, closed when it goes. Moves only.
struct Fd {
  int fd;
  explicit Fd(int d) : fd(d) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Failure cantRead(const std::string& path, const std::string& reason) {
  return fail("Can't read " + path + ": " + reason);
}

// An open regular file within the cap, and its size.
struct Opened {
  Fd f;
  uint64_t size;
};

Result<Opened> openChecked(const std::string& path, uint64_t maxBytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  Opened o{Fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)}, 0};
  if (o.f.fd < 0) return cantRead(path, osReason(errno));
  struct stat st{};
  if (::fstat(o.f.fd, &st) != 0) return cantRead(path, osReason(errno));
  if (S_ISDIR(st.st_mode)) return cantRead(path, "it is a folder");
  if (!S_ISREG(st.st_mode)) return cantRead(path, "it is not a regular file");
  o.size = static_cast<uint64_t>(st.st_size);
  if (o.size > maxBytes) return cantRead(path, "it is larger than " + std::to_string(maxBytes >> 20) + " MB");
  return o;
}

// One read() of up to n bytes: the count, 0 at the end, or -1 with errno set.
ssize_t readSome(int fd, uint8_t* p, size_t n) {
  for (;;) {
    const ssize_t k = ::read(fd, p, n);
    if (k >= 0 || (errno != EINTR && errno != EAGAIN)) return k;
  }
}

}  // namespace

Result<FileBytes> readFileBytes(const std::string& path, uint64_t maxBytes) {
  auto opened = openChecked(path, maxBytes);
  if (!opened) return fail(opened.error());
  const int fd = opened->f.fd;
  const uint64_t size = opened->size;
  // A file that grows while it is read is cut at the size seen; one that
  // shrinks ends where it ends.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!data) return cantRead(path, "out of memory");
  gangAdviseHugePages_(data.get(), size_t(size));  // read() faults every page in; fewer, larger ones
  size_t got = 0;
  while (got < size) {
    const ssize_t n = readSome(fd, data.get() + got, static_cast<size_t>(size - got));
    if (n < 0) return cantRead(path, osReason(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return FileBytes(std::move(data), got);
}

Result<std::vector<uint8_t>> readFileVector(const std::string& path, uint64_t maxBytes) {
  auto opened = openChecked(path, maxBytes);
  if (!opened) return fail(opened.error());
  auto data = gangBigBytes_(size_t(opened->size));  // zero-filled, but in large pages: cheaper than a copy
  if (!data) return cantRead(path, "out of memory");
  size_t got = 0;
  while (got < data->size()) {
    const ssize_t n = readSome(opened->f.fd, data->data() + got, data->size() - got);
    if (n < 0) return cantRead(path, osReason(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data->resize(got);
  return std::move(*data);
}

Result<std::unique_ptr<FileSource>> openFileSource(const std::string& path, uint64_t maxBytes, size_t pieceBytes) {
  auto opened = openChecked(path, maxBytes);
  if (!opened) return fail(opened.error());
  auto source = std::unique_ptr<FileSource>(
      new (std::nothrow) FileSource(opened->f.fd, opened->size, path, std::max<size_t>(pieceBytes, 1)));
  if (!source) return cantRead(path, "out of memory");
  opened->f.fd = -1;  // the source owns it now
  return source;
}

FileSource::FileSource(int fd, uint64_t size, std::string path, size_t pieceBytes)
    : fd_(fd), size_(size), path_(std::move(path)), cap_(size_t(std::min<uint64_t>(pieceBytes, size ? size : 1))) {}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::span<const uint8_t> FileSource::take(size_t max) {
  if (at_ == end_) {
    if (pos_ >= size_ || !failure_.empty()) return {};
    if (!buf_) {
      // Not zero-filled: every byte handed out was read first.
      buf_.reset(new (std::nothrow) uint8_t[cap_]);
      if (!buf_) {
        failure_ = "Can't read " + path_ + ": out of memory";
        return {};
      }
    }
    if (seekPending_) {
      if (::lseek(fd_, off_t(pos_), SEEK_SET) < 0) {
        failure_ = "Can't read " + path_ + ": " + osReason(errno);
        return {};
      }
      seekPending_ = false;
    }
    const ssize_t n = readSome(fd_, buf_.get(), size_t(std::min<uint64_t>(cap_, size_ - pos_)));
    if (n < 0) failure_ = "Can't read " + path_ + ": " + osReason(errno);
    if (n <= 0) {
      size_ = pos_;  // shortened since it was opened (or unreadable): it ends here
      return {};
    }
    at_ = 0, end_ = size_t(n);
  }
  const size_t n = std::min(max, end_ - at_);
  const std::span<const uint8_t> piece(buf_.get() + at_, n);
  at_ += n, pos_ += n;
  return piece;
}

void FileSource::skip(uint64_t n) {
  n = std::min(n, size_ - pos_);
  const size_t buffered = end_ - at_;
  if (n <= buffered) {
    at_ += size_t(n), pos_ += n;
    return;
  }
  at_ = end_ = 0;
  pos_ += n;
  seekPending_ = true;
}

bool FileSource::rewind() {
  if (!failure_.empty()) return false;
  at_ = end_ = 0;
  pos_ = 0;
  seekPending_ = true;
  return true;
}

}  // namespace korvu
