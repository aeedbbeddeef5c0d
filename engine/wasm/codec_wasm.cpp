// codec.h in the WebAssembly build: fflate in the page does the work,
// called synchronously through the imports in imports.h.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "big_alloc.h"
#include "codec.h"
#include "imports.h"

namespace korvu::codec {

namespace {
// The same words as the native build's zlib.
Failure streamFailure(int32_t code) {
  if (code == -3) return fail("not enough memory to inflate the zlib stream");
  return fail(code == -2 ? "the zlib stream is incomplete" : "not a valid zlib stream");
}
}  // namespace

Inflated inflateInto(std::span<const std::span<const uint8_t>> pieces, std::span<uint8_t> out) {
  if (out.empty()) return {0, InflateFault::none};
  if (out.size() > UINT32_MAX - 1) return {0, InflateFault::outOfMemory};
  // The page inflates one contiguous stream; several pieces are joined first,
  // in memory that may be refused (malloc, not new, so that a refusal is a
  // value here rather than an abort).
  size_t total = 0;
  for (auto p : pieces) total += p.size();
  if (total > UINT32_MAX) return {0, InflateFault::outOfMemory};
  std::unique_ptr<uint8_t, decltype(&std::free)> joined(nullptr, &std::free);
  const uint8_t* in = pieces.empty() ? nullptr : pieces[0].data();
  if (pieces.size() > 1) {
    joined.reset(static_cast<uint8_t*>(std::malloc(total ? total : 1)));
    if (!joined) return {0, InflateFault::outOfMemory};
    size_t at = 0;
    for (auto p : pieces) {
      if (!p.empty()) std::memcpy(joined.get() + at, p.data(), p.size());
      at += p.size();
    }
    in = joined.get();
  }
  const int32_t n = korvu_inflate(in, static_cast<uint32_t>(total), out.data(), static_cast<uint32_t>(out.size()));
  if (n == -3) return {0, InflateFault::outOfMemory};
  if (n < 0) return {0, n == -2 ? InflateFault::cutShort : InflateFault::corrupt};
  return {static_cast<size_t>(n), InflateFault::none};
}

namespace {

// The whole input: pieces that do not last are copied as they come; lasting
// ones (bytes in memory, the only kind this build reads) are used where they
// lie.
void gatherInput(InflateInput& input, std::vector<std::span<const uint8_t>>& pieces,
                 std::vector<std::vector<uint8_t>>& copies) {
  for (auto p = input.next(); !p.empty(); p = input.next()) {
    if (!input.lasting()) {
      copies.emplace_back(p.begin(), p.end());
      p = copies.back();
    }
    pieces.push_back(p);
  }
}

// The page inflates in one call, so the input is taken whole and the stream
// inflated (up to the limit) at the first read, then handed out from there.
class WholeStream final : public StreamInflater {
 public:
  WholeStream(InflateInput& input, size_t limit) : input_(input), limit_(limit) {}
  Inflated read(std::span<uint8_t> out) override {
    if (!started_) {
      started_ = true;
      got_ = inflateAll();
    }
    if (!got_.ok()) return {0, got_.fault};
    const size_t n = std::min(out.size(), got_.size - at_);
    if (n > 0) std::memcpy(out.data(), bytes_.data() + at_, n);
    at_ += n;
    return {n, InflateFault::none};
  }

 private:
  Inflated inflateAll() {
    std::vector<std::span<const uint8_t>> pieces;
    std::vector<std::vector<uint8_t>> copies;
    gatherInput(input_, pieces, copies);
    auto buffer = gangBigBytes_(limit_);
    if (!buffer) return {0, InflateFault::outOfMemory};
    const Inflated got = inflateInto(pieces, *buffer);
    bytes_ = std::move(*buffer);
    return got;
  }
  InflateInput& input_;
  size_t limit_;
  bool started_ = false;
  Inflated got_;
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

std::unique_ptr<StreamInflater> makeStreamInflater(InflateInput& input, size_t limit) {
  return std::make_unique<WholeStream>(input, limit);
}

Inflated inflateInto(InflateInput& input, std::span<uint8_t> out, const std::function<void(size_t)>& progress) {
  std::vector<std::span<const uint8_t>> pieces;
  std::vector<std::vector<uint8_t>> copies;
  gatherInput(input, pieces, copies);
  const Inflated got = inflateInto(pieces, out);
  if (got.ok()) progress(got.size);
  return got;
}

Result<std::vector<uint8_t>> inflateZlib(std::span<const uint8_t> in, size_t sizeHint) {
  if (in.size() > UINT32_MAX || sizeHint >= UINT32_MAX) return fail("the data is too large to inflate");
  std::vector<uint8_t> out;
  // Deflate expands by at most about 1032:1, so a larger hint can only come
  // from a damaged or hostile header: never allocate more than the input
  // could produce (as the native build does).
  const uint64_t bound = uint64_t(in.size()) * 1032 + 4096;
  if (sizeHint > bound) sizeHint = static_cast<size_t>(bound);
  if (sizeHint > 0) {
    // Inflate straight into the final buffer. fflate cuts a longer stream
    // short silently, so one byte more tells a stream longer than the hint
    // apart from one that fits exactly; a longer one is inflated again whole,
    // checking the stream to its end.
    out.resize(sizeHint + 1);
    int32_t n =
        korvu_inflate(in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size()));
    if (n < 0) return streamFailure(n);
    if (static_cast<size_t>(n) <= sizeHint) {
      out.resize(static_cast<size_t>(n));
      return out;
    }
  }
  int32_t n = korvu_inflate(in.data(), static_cast<uint32_t>(in.size()), nullptr, 0);
  if (n < 0) return streamFailure(n);
  out.resize(static_cast<size_t>(n));
  korvu_inflate_take(out.data(), static_cast<uint32_t>(n));
  return out;
}

namespace {

class PageDeflater final : public Deflater {
 public:
  explicit PageDeflater(int level) : handle_(korvu_deflate_open(level)) {}
  ~PageDeflater() override { korvu_deflate_close(handle_); }
  void write(std::span<const uint8_t> in, const Sink& sink) override { push(in, false, sink); }
  void finish(const Sink& sink) override { push({}, true, sink); }

 private:
  void push(std::span<const uint8_t> in, bool final, const Sink& sink) {
    // Feed at most 1 GiB at a time so lengths stay inside 32 bits.
    constexpr size_t kStep = size_t{1} << 30;
    do {
      size_t n = in.size() < kStep ? in.size() : kStep;
      bool last = final && n == in.size();
      korvu_deflate_push(handle_, in.data(), static_cast<uint32_t>(n), last ? 1 : 0, &sink);
      in = in.subspan(n);
    } while (!in.empty());
  }
  uint32_t handle_;
};

}  // namespace

std::unique_ptr<Deflater> makeDeflater(int level) { return std::make_unique<PageDeflater>(level); }

std::vector<uint8_t> deflateZlib(std::span<const uint8_t> in, int level) {
  std::vector<uint8_t> out;
  auto d = makeDeflater(level);
  Deflater::Sink sink = [&out](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); };
  d->write(in, sink);
  d->finish(sink);
  return out;
}

}  // namespace korvu::codec

// The page hands deflated output back here, during korvu_deflate_push.
extern "C" __attribute__((export_name("korvu_sink"))) void korvu_sink(const void* ctx, const uint8_t* p, uint32_t n) {
  (*static_cast<const korvu::codec::Deflater::Sink*>(ctx))(std::span<const uint8_t>(p, n));
}
