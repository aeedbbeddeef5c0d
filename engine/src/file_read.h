// Reading a whole file from disk, for the native programs (host commands and
// korvu-cli); the engine itself never touches the disk, and engine.wasm has no
// implementation of this header. One read path for every caller: a regular
// file only, its size checked against a cap before anything is allocated, and
// the bytes read with as few system calls as the file allows into a buffer that
// is not zero-filled first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "result.h"

namespace korvu {

// Far above any real design (a 22 in × 200 in 16-bit sheet is ~6 GB of samples
// but its PNG is a fraction of that) and below what would exhaust memory.
inline constexpr uint64_t MAX_FILE_BYTES = uint64_t{2} << 30;

// A file's bytes, owned. Moves only.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(std::unique_ptr<uint8_t[]> data, size_t size) : data_(std::move(data)), size_(size) {}
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  std::span<const uint8_t> span() const { return {data_.get(), size_}; }
  operator std::span<const uint8_t>() const { return span(); }  // NOLINT: a view of the bytes, like a vector's

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

// "<the system's description> (os error N)", the <reason> part of a failure text.
std::string osReason(int err);

// Reads the whole file. Fails with "Can't read <path>: <reason>", where the
// reason is the system's, or "it is a folder", "it is not a regular file", or
// "it is larger than <N> MB" when it exceeds `maxBytes`.
Result<FileBytes> readFileBytes(const std::string& path, uint64_t maxBytes = MAX_FILE_BYTES);

}  // namespace korvu
