// codec.h in the WebAssembly build: fflate in the page does the work,
// called synchronously through the imports in imports.h.
#include <cstring>

#include "codec.h"
#include "imports.h"

namespace korvu::codec {

namespace {
// The same words as the native build's zlib.
Failure streamFailure(int32_t code) {
  return fail(code == -2 ? "the zlib stream is incomplete" : "not a valid zlib stream");
}
}  // namespace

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
    int32_t n = korvu_inflate(in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size()));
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
