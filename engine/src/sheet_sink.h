// Where a written sheet goes, and how its scan lines become one zlib stream.
//
// The sheet writer produces raw scan lines in batches and hands each batch to
// a LineCompressor; the compressor returns finished pieces of the zlib stream,
// in order, each with the CRC-32 that seals it as an IDAT chunk. The writer
// wraps them and passes the file's bytes to a ByteSink: memory, or (natively)
// a file descriptor, so a sheet of any length is never held whole.
//
// makeLineCompressor is the build's own choice: natively it deflates batches
// as independent pieces on every core (libdeflate) and joins them into one
// stream, the same bytes for any number of threads; in WebAssembly it is the
// serial compressor over the codec's Deflater.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korvu {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends bytes; false when they could not be written, with error() saying why.
  virtual bool write(std::span<const uint8_t> bytes) = 0;
  virtual std::string error() const { return {}; }
};

// Collects the bytes in one buffer.
class MemorySink final : public ByteSink {
 public:
  bool write(std::span<const uint8_t> bytes) override;
  std::vector<uint8_t> bytes;
};

// Writes through to an open file descriptor, which it does not close (native
// builds only). Errors read "<reason>" in the system's words.
std::unique_ptr<ByteSink> makeFdSink(int fd);

// One finished piece of the zlib stream and the CRC-32 of "IDAT" followed by it.
struct StreamPiece {
  std::span<const uint8_t> bytes;
  uint32_t idatCrc = 0;
};
// Receives pieces in stream order; returning false stops the compressor.
using PieceSink = std::function<bool(const StreamPiece&)>;

// Native builds: a buffer of whole 2 MiB pages in a mapping of its own,
// offered to the kernel as transparent huge pages; the memory goes back to
// the system when it is unmapped. Null when the system refuses.
void* mapHugeBuffer(size_t bytes);
void unmapHugeBuffer(void* p, size_t bytes);

#if defined(__linux__)
inline constexpr bool kHugePagesHere = true;
#else
inline constexpr bool kHugePagesHere = false;  // WebAssembly: plain buffers
#endif

// Byte buffers for scan lines and compressed pieces. Growing one leaves the
// new bytes as they were (no zero fill): the writer sets every byte of every
// line it adds, so clearing a batch first would only touch each byte twice.
// With kHugePages, buffers of 2 MiB or more are mapped on huge pages: the
// first write to a fresh batch then takes one page fault per 2 MiB instead
// of one per 4 KiB. (Not through malloc: huge pages left in its heap after a
// free would make later small allocations there cost 2 MiB each.)
template <class T, bool kHugePages = false>
struct UninitAllocator : std::allocator<T> {
  static constexpr size_t kHuge = size_t(2) << 20;
  static constexpr bool kMapped = kHugePages && kHugePagesHere;
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UninitAllocator<U, kHugePages>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U, kHugePages>&) {}  // NOLINT: conversion as std::allocator
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  T* allocate(size_t n) {
    if constexpr (kMapped) {
      if (n * sizeof(T) >= kHuge) {
        if (void* p = mapHugeBuffer(n * sizeof(T))) return static_cast<T*>(p);
#if defined(__cpp_exceptions)
        throw std::bad_alloc();
#else
        __builtin_trap();
#endif
      }
    }
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if constexpr (kMapped) {
      if (n * sizeof(T) >= kHuge) return unmapHugeBuffer(p, n * sizeof(T));
    }
    std::allocator<T>::deallocate(p, n);
  }
  template <class U>
  bool operator==(const UninitAllocator<U, kHugePages>&) const {
    return true;
  }
};
using RawBatch = std::vector<uint8_t, UninitAllocator<uint8_t, true>>;

struct CompressOptions {
  // Effort on zlib's scale 1..9. The serial compressor passes it to zlib; the
  // native piece compressor uses the libdeflate level that compresses at
  // least as well (one above), so 4 stays within 1 % of zlib 6 in size.
  int level = 4;
  unsigned threads = 0;  // 0: every core; 1: on the calling thread
};

class LineCompressor {
 public:
  virtual ~LineCompressor() = default;
  // The most raw bytes a batch should hold; a line that would overfill it
  // starts the next batch (a single line longer than that is a batch alone).
  virtual size_t batchBytes() const = 0;
  // Takes the batch's bytes (the vector comes back empty, possibly with room
  // to refill). False once the piece sink has refused a piece. `shape` names
  // the batch's content: the caller gives equal nonzero shapes only to
  // batches whose bytes are equal (0: no name).
  virtual bool add(RawBatch& batch, uint64_t shape = 0) = 0;
  // Whether what became of an earlier batch of this shape is kept, so a batch
  // equal to it may be added by repeat() without making its bytes: a sheet of
  // many copies of one design has bands of rows that are alike to the byte,
  // and each band is then compressed once. A compressor that keeps nothing
  // says no; either way the stream comes out the same.
  virtual bool keeps(uint64_t shape) const {
    (void)shape;
    return false;
  }
  // Adds a batch of `rawBytes` equal to the kept one of `shape` (only after
  // keeps(shape) said yes). False as for add.
  virtual bool repeat(uint64_t shape, size_t rawBytes) {
    (void)shape, (void)rawBytes;
    return false;
  }
  // Ends the stream and delivers every remaining piece; false as for add.
  virtual bool finish() = 0;
};

// The stream on the calling thread through codec::Deflater, in batches of
// 8 MiB, emitting pieces of at least 1 MiB.
std::unique_ptr<LineCompressor> makeSerialCompressor(PieceSink sink, const CompressOptions& options);

// This build's compressor (see the header comment).
std::unique_ptr<LineCompressor> makeLineCompressor(PieceSink sink, const CompressOptions& options);

}  // namespace korvu
