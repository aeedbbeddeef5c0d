// Native zlib streams: libdeflate for one-shot work (whole buffers, inflation
// to a known size), ISA-L for reading a stream a little at a time as its input
// arrives (a PNG's image data as its file is read; faster than zlib's, and it
// needs no copy of the whole stream the way libdeflate does), zlib for
// compressing in pieces and for inflation of unknown size.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "codec.h"

namespace korvu::codec {

namespace {

// Deflate cannot expand data by more than about 1032:1, so a hint larger than
// that bound for the input at hand can only be a damaged or hostile header;
// never allocate more than the input could possibly produce.
constexpr size_t kMaxRatio = 1032;

size_t boundedHint(size_t inSize, size_t hint) {
  const size_t cap = inSize > (std::numeric_limits<size_t>::max() - 4096) / kMaxRatio
                         ? std::numeric_limits<size_t>::max()
                         : inSize * kMaxRatio + 4096;
  return std::min(hint, cap);
}

Result<std::vector<uint8_t>> inflateStreaming(std::span<const uint8_t> in, size_t reserve) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return fail("zlib could not start");
  std::vector<uint8_t> out;
#if defined(__cpp_exceptions)
  try {
#endif
    out.resize(std::max<size_t>(reserve, 1 << 16));
    size_t inPos = 0;
    size_t outPos = 0;
    int rc = Z_OK;
    while (true) {
      if (outPos == out.size()) out.resize(out.size() * 2);
      const size_t inChunk = std::min<size_t>(in.size() - inPos, 1u << 30);
      const size_t outChunk = std::min<size_t>(out.size() - outPos, 1u << 30);
      zs.next_in = const_cast<Bytef*>(in.data() + inPos);
      zs.avail_in = static_cast<uInt>(inChunk);
      zs.next_out = out.data() + outPos;
      zs.avail_out = static_cast<uInt>(outChunk);
      rc = inflate(&zs, Z_NO_FLUSH);
      inPos += inChunk - zs.avail_in;
      outPos += outChunk - zs.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc == Z_BUF_ERROR && zs.avail_out != 0) break;  // input exhausted mid-stream
      if (rc != Z_OK) break;
    }
    inflateEnd(&zs);
    if (rc == Z_STREAM_END) {
      out.resize(outPos);
      return out;
    }
    if (rc == Z_BUF_ERROR) return fail("the zlib stream is incomplete");
    return fail("not a valid zlib stream");
#if defined(__cpp_exceptions)
  } catch (const std::bad_alloc&) {
    inflateEnd(&zs);
    return fail("not enough memory to inflate the zlib stream");
  }
#endif
}

// Owns a zlib inflater for one call.
class ZlibInflater {
 public:
  ZlibInflater() : rc_(inflateInit(&zs_)) {}
  ~ZlibInflater() {
    if (rc_ == Z_OK) inflateEnd(&zs_);
  }
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;
  int initResult() const { return rc_; }
  z_stream& zs() { return zs_; }

 private:
  z_stream zs_{};
  int rc_;
};

// zlib over the pieces as they lie, straight into `out`, stopping when it is
// full. zlib reports its own allocation failure as Z_MEM_ERROR, apart from
// damaged data.
Inflated zlibInto(std::span<const std::span<const uint8_t>> pieces, std::span<uint8_t> out) {
  ZlibInflater inf;
  if (inf.initResult() == Z_MEM_ERROR) return {0, InflateFault::outOfMemory};
  if (inf.initResult() != Z_OK) return {0, InflateFault::corrupt};
  z_stream& zs = inf.zs();
  constexpr size_t kStep = size_t{1} << 30;  // zlib counts in 32 bits
  size_t piece = 0, inPos = 0, outPos = 0;
  while (outPos < out.size()) {
    if (zs.avail_in == 0) {
      while (piece < pieces.size() && inPos == pieces[piece].size()) ++piece, inPos = 0;
      if (piece == pieces.size()) return {outPos, InflateFault::cutShort};
      const size_t n = std::min(pieces[piece].size() - inPos, kStep);
      zs.next_in = const_cast<Bytef*>(pieces[piece].data() + inPos);
      zs.avail_in = static_cast<uInt>(n);
      inPos += n;
    }
    const size_t room = std::min(out.size() - outPos, kStep);
    zs.next_out = out.data() + outPos;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    outPos += room - zs.avail_out;
    if (rc == Z_STREAM_END) return {outPos, InflateFault::none};
    if (rc == Z_MEM_ERROR) return {outPos, InflateFault::outOfMemory};
    if (rc == Z_OK || rc == Z_BUF_ERROR) continue;  // wants more input or more room
    // Damage found only after `out` filled lies past what was asked for.
    return {outPos, outPos == out.size() ? InflateFault::none : InflateFault::corrupt};
  }
  return {outPos, InflateFault::none};
}

// ISA-L's assembly can return with the upper halves of the wide vector
// registers in use, and until they are cleared every plain SSE instruction the
// caller runs afterwards (unfiltering, scaling) pays a transition penalty on
// many x86 processors: measured, a thumbnail took five times as long.
// (vzeroupper exists only where AVX does, and ISA-L uses AVX only there.)
void clearUpperVectorState() {
#if defined(__x86_64__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) __asm__ volatile("vzeroupper");
#endif
}

// ISA-L's inflater pulling its input as the output needs it. ISA-L keeps the
// window of recent output inside its own state, so what a read wrote is the
// caller's to change, and each read may go to a different buffer.
class IsalStream final : public StreamInflater {
 public:
  IsalStream(InflateInput& input, size_t limit) : input_(input), left_(limit) {
    state_.reset(new (std::nothrow) inflate_state());
    if (!state_ || opening_.initResult() != Z_OK) {
      fault_ = InflateFault::outOfMemory;
      return;
    }
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_ZLIB;  // the zlib header and the Adler-32 at the end are checked
  }

  Inflated read(std::span<uint8_t> out) override {
    out = out.first(std::min(out.size(), left_));
    const Inflated r = readUnchecked(out);
    given_ += r.size;
    return r;
  }

 private:
  // How much of a read of `n` bytes may be handed out: never past where
  // zlib found the opening damaged (see checkOpening).
  size_t reach(size_t n) const { return badAt_ == SIZE_MAX ? n : std::min(n, badAt_ - std::min(badAt_, given_)); }

  Inflated readUnchecked(std::span<uint8_t> out) {
    size_t outPos = takePending(out.first(reach(out.size())));
    if (fault_ != InflateFault::none) {
      if (outPos < out.size()) return failed(outPos, fault_);
      left_ -= outPos;
      return {outPos, InflateFault::none};
    }
    inflate_state& st = *state_;
    while (outPos < out.size() && !ended_) {
      if (st.avail_in == 0 && !inputDone_) {
        if (piece_.empty()) {
          piece_ = input_.next();
          checkOpening(piece_);
        }
        inputDone_ = piece_.empty();
        const size_t n = std::min(piece_.size(), kStep);
        st.next_in = const_cast<uint8_t*>(piece_.data());
        st.avail_in = static_cast<uint32_t>(n);
        piece_ = piece_.subspan(n);
      }
      const size_t end = reach(out.size());
      if (outPos >= end) return failed(outPos, InflateFault::corrupt);  // where zlib found damage
      const size_t room = std::min(end - outPos, kStep);
      st.next_out = out.data() + outPos;
      st.avail_out = static_cast<uint32_t>(room);
      const int rc = isal_inflate(&st);
      clearUpperVectorState();
      const size_t wrote = room - st.avail_out;
      outPos += wrote;
      if (rc != ISAL_DECOMP_OK) {
        // A preset dictionary is no part of a PNG: damage like any other.
        fault_ = InflateFault::corrupt;
        // Into a small `out` ISA-L inflates ahead in a buffer of its own, and
        // finding damage there it hands out only what fits: the rest came
        // before the damage, and is still this stream's to give.
        if (rc == ISAL_INVALID_BLOCK || rc == ISAL_INVALID_SYMBOL || rc == ISAL_INVALID_LOOKBACK) {
          pending_ = std::span<const uint8_t>(st.tmp_out_buffer + st.tmp_out_processed,
                                              size_t(std::max(0, st.tmp_out_valid - st.tmp_out_processed)));
        }
        if (outPos < out.size()) return failed(outPos, fault_);
        break;  // found just as this read filled: the next one fails, after what is pending
      }
      if (st.block_state == ISAL_BLOCK_FINISH) {
        ended_ = true;
      } else if (inputDone_ && st.avail_in == 0 && wrote == 0) {
        // ISA-L holds bits and output of its own, so only a call that gets
        // nothing more from them shows the input ended before the stream.
        return failed(outPos, InflateFault::cutShort);
      }
    }
    left_ -= outPos;
    return {outPos, InflateFault::none};
  }

  // ISA-L does not always refuse a distance reaching back before the start
  // of the stream while its output is shorter than the window (it reads its
  // own history buffer instead), so zlib inflates the same input alongside
  // until 32 KiB have come out, after which no distance can reach that far;
  // where zlib finds damage first, the stream is cut there. This costs
  // inflating 32 KiB once per stream.
  void checkOpening(std::span<const uint8_t> piece) {
    constexpr size_t kWindow = size_t{32} << 10;
    if (openingDone_ || piece.empty()) return;
    z_stream& zs = opening_.zs();
    zs.next_in = const_cast<Bytef*>(piece.data());
    zs.avail_in = static_cast<uInt>(std::min(piece.size(), kStep));
    while (zs.avail_in > 0 && zs.total_out < kWindow) {
      uint8_t scratch[4096];
      zs.next_out = scratch;
      zs.avail_out = sizeof scratch;
      const int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        if (rc != Z_MEM_ERROR) badAt_ = zs.total_out;
        break;
      }
      if (rc == Z_BUF_ERROR) break;
    }
    if (zs.total_out >= kWindow || badAt_ != SIZE_MAX) openingDone_ = true;
  }

  static constexpr size_t kStep = size_t{1} << 30;  // ISA-L counts in 32 bits
  Inflated failed(size_t got, InflateFault f) {
    fault_ = f;
    left_ -= got;
    return {got, f};
  }
  // Hands out what was inflated before damage was found; returns the count.
  size_t takePending(std::span<uint8_t> out) {
    const size_t n = std::min(out.size(), pending_.size());
    if (n > 0) std::memcpy(out.data(), pending_.data(), n);
    pending_ = pending_.subspan(n);
    return n;
  }
  InflateInput& input_;
  std::unique_ptr<inflate_state> state_;
  std::span<const uint8_t> piece_;    // the part of the input's piece not yet given to ISA-L
  std::span<const uint8_t> pending_;  // inflated before damage, in ISA-L's state, not yet handed out
  ZlibInflater opening_;              // the first 32 KiB again, checked by zlib
  bool openingDone_ = false;
  size_t badAt_ = SIZE_MAX;  // where zlib found the opening damaged
  size_t given_ = 0;         // bytes handed out so far
  size_t left_;
  bool inputDone_ = false;
  bool ended_ = false;
  InflateFault fault_ = InflateFault::none;
};

}  // namespace

std::unique_ptr<StreamInflater> makeStreamInflater(InflateInput& input, size_t limit) {
  return std::make_unique<IsalStream>(input, limit);
}

Inflated inflateInto(InflateInput& input, std::span<uint8_t> out, const std::function<void(size_t)>& progress) {
  // Small enough that the rows just inflated are still in cache when the
  // caller turns them into pixels.
  constexpr size_t kProgressStep = size_t{256} << 10;
  IsalStream stream(input, out.size());
  size_t got = 0;
  while (got < out.size()) {
    const size_t want = std::min(kProgressStep, out.size() - got);
    const Inflated r = stream.read(out.subspan(got, want));
    got += r.size;
    if (!r.ok()) return {got, r.fault};
    progress(got);
    if (r.size < want) break;  // the stream ended
  }
  return {got, InflateFault::none};
}

Inflated inflateInto(std::span<const std::span<const uint8_t>> pieces, std::span<uint8_t> out) {
  if (out.empty()) return {0, InflateFault::none};
  if (pieces.size() == 1) {
    // One piece: libdeflate in one call, fastest when the stream fits `out`.
    // A stream that holds more (LIBDEFLATE_INSUFFICIENT_SPACE leaves `out`
    // unspecified) or fails goes to zlib, which stops where `out` is full and
    // tells a cut-short stream from a corrupt one.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (d == nullptr) return {0, InflateFault::outOfMemory};
    size_t used = 0, produced = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, pieces[0].data(), pieces[0].size(), out.data(), out.size(), &used, &produced);
    libdeflate_free_decompressor(d);
    if (r == LIBDEFLATE_SUCCESS) return {produced, InflateFault::none};
  }
  return zlibInto(pieces, out);
}

Result<std::vector<uint8_t>> inflateZlib(std::span<const uint8_t> in, size_t sizeHint) {
  if (sizeHint == 0) return inflateStreaming(in, in.size() * 4);
  const size_t cap = boundedHint(in.size(), sizeHint);
  std::vector<uint8_t> out;
#if defined(__cpp_exceptions)
  try {
#endif
    out.resize(cap);
#if defined(__cpp_exceptions)
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to inflate the zlib stream");
  }
#endif
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (d == nullptr) return fail("not enough memory to inflate the zlib stream");
  size_t used = 0;
  size_t produced = 0;
  const libdeflate_result r =
      libdeflate_zlib_decompress_ex(d, in.data(), in.size(), out.data(), out.size(), &used, &produced);
  libdeflate_free_decompressor(d);
  if (r == LIBDEFLATE_SUCCESS) {
    out.resize(produced);
    return out;
  }
  // The stream holds more than the hint (a PNG may carry bytes after its last
  // row): inflate it whole so the stream is still checked to its end.
  if (r == LIBDEFLATE_INSUFFICIENT_SPACE) return inflateStreaming(in, cap + cap / 4);
  // libdeflate does not tell a truncated stream from a corrupt one; zlib does.
  return inflateStreaming(in, 0);
}

std::vector<uint8_t> deflateZlib(std::span<const uint8_t> in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(std::clamp(level, 0, 12));
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, in.size()));
  const size_t n = libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  out.resize(n);
  return out;
}

namespace {

class ZlibDeflater final : public Deflater {
 public:
  explicit ZlibDeflater(int level) { ok_ = deflateInit(&zs_, std::clamp(level, 0, 9)) == Z_OK; }
  ~ZlibDeflater() override {
    if (ok_) deflateEnd(&zs_);
  }
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  void write(std::span<const uint8_t> in, const Sink& sink) override { run(in, Z_NO_FLUSH, sink); }
  void finish(const Sink& sink) override { run({}, Z_FINISH, sink); }

 private:
  void run(std::span<const uint8_t> in, int flush, const Sink& sink) {
    if (!ok_) return;
    size_t pos = 0;
    do {
      const size_t chunk = std::min<size_t>(in.size() - pos, 1u << 30);
      zs_.next_in = const_cast<Bytef*>(in.data() + pos);
      zs_.avail_in = static_cast<uInt>(chunk);
      const int f = (pos + chunk == in.size()) ? flush : Z_NO_FLUSH;
      int rc;
      do {
        zs_.next_out = buf_;
        zs_.avail_out = sizeof buf_;
        rc = deflate(&zs_, f);
        const size_t have = sizeof buf_ - zs_.avail_out;
        if (have > 0) sink(std::span<const uint8_t>(buf_, have));
      } while (zs_.avail_out == 0 || (f == Z_FINISH && rc != Z_STREAM_END));
      pos += chunk - zs_.avail_in;
    } while (pos < in.size());
  }

  z_stream zs_{};
  bool ok_ = false;
  uint8_t buf_[1 << 16];
};

}  // namespace

std::unique_ptr<Deflater> makeDeflater(int level) { return std::make_unique<ZlibDeflater>(level); }

}  // namespace korvu::codec
