// Reading files from disk, for the native programs (host commands and
// korvu-cli); the engine itself never touches the disk, and engine.wasm has no
// implementation of this header. One way in for every caller: a regular file
// only, its size checked against a cap before anything is allocated, and the
// bytes read with as few system calls as the file allows into buffers that are
// not zero-filled first. A file is either read whole (readFileBytes) or a
// bounded piece at a time (FileSource), so that decoding a design never holds
// its file beside its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "byte_source.h"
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

// The same, into a vector (what the sheet build takes a design's bytes as),
// read straight in with no copy, its pages marked for large-page backing.
Result<std::vector<uint8_t>> readFileVector(const std::string& path, uint64_t maxBytes = MAX_FILE_BYTES);

// What a FileSource reads at a time: large enough that system calls cost
// nothing beside the decoding, small enough to stay in the processor's cache.
inline constexpr size_t FILE_PIECE_BYTES = size_t{512} << 10;

// A file read front to back a piece at a time: each read() fills the one
// buffer of `pieceBytes` bytes. Skips beyond the buffer seek, and rewinding
// reads the file again from its start. The file ends at the size it had when
// opened, or earlier when it is shortened while being read (never a crash: the
// file is read, not mapped). A failed read ends the bytes and is kept in
// failure() as "Can't read <path>: <reason>".
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size, std::string path, size_t pieceBytes);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::span<const uint8_t> take(size_t max) override;
  void skip(uint64_t n) override;
  bool rewind() override;
  uint64_t remaining() const override { return size_ - pos_; }
  bool lasting() const override { return false; }
  const std::string& failure() const override { return failure_; }

 private:
  int fd_;
  uint64_t size_;     // as opened; lowered when the file turns out shorter
  uint64_t pos_ = 0;  // of the next byte handed out
  std::string path_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t cap_, at_ = 0, end_ = 0;  // buf_[at_, end_) are the next bytes
  bool seekPending_ = false;       // the file offset lags pos_ after a skip
  std::string failure_;
};

// Opens a file for reading in pieces; fails as readFileBytes does.
Result<std::unique_ptr<FileSource>> openFileSource(const std::string& path, uint64_t maxBytes = MAX_FILE_BYTES,
                                                   size_t pieceBytes = FILE_PIECE_BYTES);

}  // namespace korvu
