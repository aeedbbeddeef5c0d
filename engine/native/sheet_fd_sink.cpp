// Sheet bytes straight to an open file: partial writes are continued and
// interrupted writes retried, so the caller sees either every byte written or
// the system's reason why not.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sheet_sink.h"

namespace korvu {

namespace {

class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}

  bool write(std::span<const uint8_t> bytes) override {
    if (!error_.empty()) return false;
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, std::min<size_t>(left, size_t(1) << 30));
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = std::strerror(errno);
        return false;
      }
      if (n == 0) {
        error_ = "nothing could be written";
        return false;
      }
      p += n;
      left -= size_t(n);
    }
    return true;
  }

  std::string error() const override { return error_; }

 private:
  int fd_;
  std::string error_;
};

}  // namespace

std::unique_ptr<ByteSink> makeFdSink(int fd) { return std::make_unique<FdSink>(fd); }

}  // namespace korvu
