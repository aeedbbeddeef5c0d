// Bytes in memory handed out at most `most` at a time, each piece a copy that
// is gone once the next is asked for: a file read in pieces, without the disk.
// For tests and fuzz targets that hold a piecewise read to a whole one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "byte_source.h"

namespace korvu::testsrc {

class ChoppedSource final : public ByteSource {
 public:
  ChoppedSource(std::span<const uint8_t> bytes, size_t most) : bytes_(bytes), most_(std::max<size_t>(most, 1)) {}
  std::span<const uint8_t> take(size_t max) override {
    const size_t n = std::min({max, most_, bytes_.size() - at_});
    piece_.assign(bytes_.begin() + long(at_), bytes_.begin() + long(at_ + n));
    at_ += n;
    return piece_;
  }
  void skip(uint64_t n) override { at_ += size_t(std::min<uint64_t>(n, bytes_.size() - at_)); }
  bool rewind() override {
    at_ = 0;
    return true;
  }
  uint64_t remaining() const override { return bytes_.size() - at_; }
  bool lasting() const override { return false; }
  const std::string& failure() const override { return none_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t most_, at_ = 0;
  std::vector<uint8_t> piece_;
  std::string none_;
};

}  // namespace korvu::testsrc
