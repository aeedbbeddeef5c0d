// A file's bytes as the PNG reader takes them: front to back, a piece at a
// time, so that a reader of a file on disk never holds the whole file. Bytes
// already in memory are one source (every build); a file read in bounded pieces
// is the other (native programs only, file_read.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvu {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next bytes, at most `max` (> 0) of them, and at least one unless the
  // bytes have ended (then none); they count as read. The view stays valid
  // until the next call on this source, or for the source's whole life when
  // lasting() is true.
  virtual std::span<const uint8_t> take(size_t max) = 0;
  // Passes over the next `n` bytes, or as many as are left.
  virtual void skip(uint64_t n) = 0;
  // Goes back to the first byte; false when it cannot.
  virtual bool rewind() = 0;
  // How many bytes are left at most (a file may end earlier than it said).
  virtual uint64_t remaining() const = 0;
  virtual bool lasting() const = 0;
  // Why reading stopped before the end (the whole text for the user), or
  // empty: after a failure the bytes simply end.
  virtual const std::string& failure() const = 0;
};

// Bytes the caller holds in memory; they must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::span<const uint8_t> take(size_t max) override {
    const size_t n = std::min(max, bytes_.size() - at_);
    const auto piece = bytes_.subspan(at_, n);
    at_ += n;
    return piece;
  }
  void skip(uint64_t n) override { at_ += size_t(std::min<uint64_t>(n, bytes_.size() - at_)); }
  bool rewind() override {
    at_ = 0;
    return true;
  }
  uint64_t remaining() const override { return bytes_.size() - at_; }
  bool lasting() const override { return true; }
  const std::string& failure() const override { return none_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  std::string none_;
};

}  // namespace korvu
