/*
 * Deflates batches of scan lines on the calling thread and gathers the output until there is
 * enough for one IDAT piece. Each add feeds the deflater, whose output returns through collect_ to
 * take and, once large enough, emit; finish must come last to flush the remainder.
 */
#include "sheet_sink.h"

#include <algorithm>

#include "codec.h"
#include "crc.h"

namespace korvu {

bool MemorySink::write(std::span<const uint8_t> in) {
  bytes.insert(bytes.end(), in.begin(), in.end());
  return true;
}

namespace {

constexpr size_t kSerialBatch = size_t(8) << 20;
constexpr size_t kSerialPiece = size_t(1) << 20;
constexpr uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};

class SerialCompressor final : public LineCompressor {
 public:
  SerialCompressor(PieceSink sink, int level) : sink_(std::move(sink)), deflater_(codec::makeDeflater(level)) {}

  size_t batchBytes() const override { return kSerialBatch; }

  bool add(RawBatch& batch, uint64_t /*shape*/) override {
    if (ok_) deflater_->write(std::span<const uint8_t>(batch.data(), batch.size()), collect_);
    // Emptied even after a refusal, so the caller always gets back a batch it can refill.
    batch.clear();
    return ok_;
  }

  bool finish() override {
    if (ok_) deflater_->finish(collect_);
    emit();
    return ok_;
  }

 private:
  void take(std::span<const uint8_t> out) {
    pending_.insert(pending_.end(), out.begin(), out.end());
    if (pending_.size() >= kSerialPiece) emit();
  }

  void emit() {
    if (!ok_ || pending_.empty()) return;
    const uint32_t crc = gangCrcUpdate_(gangCrcUpdate_(0, kIdat), pending_);
    // The piece only views pending_, so the sink must use the bytes before returning; they are
    // cleared next.
    ok_ = sink_(StreamPiece{pending_, crc});
    pending_.clear();
  }

  PieceSink sink_;
  std::unique_ptr<codec::Deflater> deflater_;
  std::vector<uint8_t> pending_;
  bool ok_ = true;
  const codec::Deflater::Sink collect_ = [this](std::span<const uint8_t> out) { take(out); };
};

}  // namespace

std::unique_ptr<LineCompressor> makeSerialCompressor(PieceSink sink, const CompressOptions& options) {
  return std::make_unique<SerialCompressor>(std::move(sink), std::clamp(options.level, 1, 9));
}

}  // namespace korvu
