// The engine's only door to zlib (RFC 1950 streams). Each build links its own
// implementation: engine/native (libdeflate and zlib) or engine/wasm (the page's
// fflate, called synchronously through imports). No state outlives a call
// except inside a Deflater the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "result.h"

namespace korvu::codec {

// Inflates one complete zlib stream. `sizeHint` is the exact inflated size when
// the caller knows it (PNG image data), or 0; with a hint the native build
// inflates in one call with libdeflate. Fails with a plain English text when
// the input is not a complete, valid zlib stream; bytes after the stream's end
// are ignored.
Result<std::vector<uint8_t>> inflateZlib(std::span<const uint8_t> in, size_t sizeHint = 0);

// Why an inflation ended without its bytes. Running out of memory is never
// reported as damaged data: callers word the two differently.
enum class InflateFault { none, corrupt, cutShort, outOfMemory };

struct Inflated {
  size_t size = 0;  // bytes written to the caller's buffer
  InflateFault fault = InflateFault::none;
  bool ok() const { return fault == InflateFault::none; }
};

// Inflates the zlib stream made of `pieces` joined in order (a PNG's IDAT
// chunks, or one buffer) into `out`, and stops as soon as `out` is full: the
// work and memory are bounded by out.size() whatever the stream holds, and
// nothing past that point is inflated or checked. Writes out.size() bytes, or
// fewer when the stream ends first. Fails only for a fault met before `out`
// is full: corrupt data, input that ends before the stream does (cutShort),
// or no memory for the inflater's own state. On failure `size` is how far it
// got and the bytes past it are unspecified.
Inflated inflateInto(std::span<const std::span<const uint8_t>> pieces, std::span<uint8_t> out);

// Where a stream read a little at a time takes its input: the zlib stream's
// bytes in order, a piece at a time (a PNG's IDAT data as the file is read).
class InflateInput {
 public:
  virtual ~InflateInput() = default;
  // The next piece of the stream, or an empty span when it has no more. A
  // piece stays valid until the next call, or for the input's whole life when
  // lasting() is true.
  virtual std::span<const uint8_t> next() = 0;
  virtual bool lasting() const = 0;
};

// The stream read a little at a time, for a reader that turns each piece into
// something else as it goes (PNG rows into pixels) and so never holds the
// whole inflated data, nor the whole compressed stream. Reads stop at `limit`
// bytes in all. Natively (ISA-L) the input is pulled only as the output needs
// it; engine.wasm takes all of it at the first read and inflates it whole.
// What a read wrote may be changed by the caller before the next read: the
// inflater keeps its own history.
class StreamInflater {
 public:
  virtual ~StreamInflater() = default;
  // Fills `out` from where the last read stopped: out.size() bytes, or fewer
  // when the stream (or the limit) ended first. Fails as inflateInto does;
  // after a failure every read fails the same way.
  virtual Inflated read(std::span<uint8_t> out) = 0;
};

// `input` must outlive the inflater.
std::unique_ptr<StreamInflater> makeStreamInflater(InflateInput& input, size_t limit);

// Inflates the stream from `input` into `out` as inflateInto does, calling
// `progress(n)` whenever the first n bytes of `out` are final (natively every
// few hundred KiB, while they are still in the processor's cache; in
// engine.wasm once, at the end). `progress` may change bytes before n.
Inflated inflateInto(InflateInput& input, std::span<uint8_t> out, const std::function<void(size_t)>& progress);

// Compresses a whole buffer into one zlib stream.
std::vector<uint8_t> deflateZlib(std::span<const uint8_t> in, int level = 6);

// A zlib stream built from pieces: feed input as it is produced and receive
// compressed output as it comes, so neither side is ever held whole.
class Deflater {
 public:
  using Sink = std::function<void(std::span<const uint8_t>)>;
  virtual ~Deflater() = default;
  // Compresses `in`; any output produced goes to `sink` before this returns.
  virtual void write(std::span<const uint8_t> in, const Sink& sink) = 0;
  // Ends the stream (final block and Adler-32 trailer) and drains it to `sink`.
  virtual void finish(const Sink& sink) = 0;
};

std::unique_ptr<Deflater> makeDeflater(int level = 6);

}  // namespace korvu::codec
