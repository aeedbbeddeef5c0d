// Reopening a finished raw deflate stream (RFC 1951) so more blocks may follow.
//
// A whole-buffer compressor such as libdeflate always ends its output with a
// block marked final, padded to a byte. To join several such pieces into one
// stream, every piece but the last must lose that mark and end on a byte
// boundary with nothing pending: exactly how a zlib sync flush ends, with an
// empty stored block (3 zero bits, padding, then 00 00 FF FF). Deflate blocks
// carry no length, so finding the last block means walking every block's
// symbols; the walk decodes code lengths only, never the data.
//
// Native builds only (the WebAssembly build compresses on one stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvu {

// Bit offsets (from the first byte's lowest bit, the order deflate packs
// bits) of the last block's header and of the bit just after that block's
// end-of-block code.
struct DeflateTail {
  size_t lastHeaderBit = 0;
  size_t endBit = 0;
};

// Walks a complete raw deflate stream. None when the bytes are not one (a
// malformed block, an over-subscribed code, or a stream that runs past the
// end or has no final block); bytes after the final block are ignored.
std::optional<DeflateTail> findDeflateTail(std::span<const uint8_t> stream);

// Clears the final mark of a complete raw deflate stream and ends it with an
// empty stored block, so the next piece's blocks may follow it directly.
// `buffer` holds the stream in its first `size` bytes and has room for at
// least kReopenRoom more; the result is written in place, cut after the
// empty block, and its size returned. None, leaving the bytes as they were,
// when they are not a complete raw deflate stream.
constexpr size_t kReopenRoom = 5;
std::optional<size_t> reopenDeflate(std::span<uint8_t> buffer, size_t size);

}  // namespace korvu
