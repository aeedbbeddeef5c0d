// The native sheet compressor: batches of scan lines are deflated as
// independent pieces with libdeflate, on worker threads, and joined in order
// behind one zlib header, closed with the Adler-32 of all lines (combined
// piece by piece). libdeflate ends every piece with a final block; every
// piece but the last is reopened (reopenDeflate) so the next one follows on.
//
// A piece depends only on its own batch (no dictionary from the one before),
// and batch boundaries are the writer's, never the threads', so the file is
// byte for byte the same however many threads ran, one included. For the same
// reason a batch equal to an earlier one becomes the same piece: pieces of
// named batches are kept (up to a budget) and a repeat of one is passed on
// again without being made, which gives the same stream as compressing it.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "deflate_tail.h"
#include "sheet_sink.h"

namespace korvu {

namespace {

// Raw bytes per piece: one huge page of lines. Each piece starts with no
// history, so smaller pieces make a slightly larger file (on photographic
// sheet rows 2 MiB pieces are 0.16 % larger than 4 MiB ones), but every batch
// in flight is memory the system must clear before first use, and on these
// machines that costs more than the compression it would save.
constexpr size_t kBatch = size_t(2) << 20;

// libdeflate one level above zlib's compresses at least as well as zlib at
// that level, in about 3/4 of zlib's time (sheet rows: libdeflate 5 is 1 %
// smaller than zlib 4 and within 1 % of zlib 6 over one whole stream).
int libdeflateLevel(int zlibLevel) { return std::clamp(zlibLevel + 1, 1, 12); }

// The most raw bytes whose pieces are kept for repeats at once: a band of
// copies of a large design across the film (a 12 in design's rows on 22 in
// film are ~95 MB) with room to spare. What is kept is the compressed piece,
// usually a tenth of that or less.
constexpr size_t kKeptRawBudget = size_t(256) << 20;

// A compressed piece: small beside its batch, so no huge pages.
using PieceBytes = std::vector<uint8_t, UninitAllocator<uint8_t>>;

// A piece kept for repeats: filled when the piece that makes it is passed on,
// which is always before any repeat of it (pieces go out in stream order).
struct KeptPiece {
  PieceBytes bytes;
  size_t raw = 0;
  uint32_t adler = 1;
  uint32_t crc = 0;
};

struct Job {
  size_t seq = 0;
  bool last = false;
  RawBatch in;
  PieceBytes out;
  std::shared_ptr<KeptPiece> keep;        // to fill from this job's piece
  std::shared_ptr<const KeptPiece> copy;  // a repeat: this piece again, nothing to make
  uint32_t adler = 1;
  uint32_t crc = 0;
  bool done = false;
  bool failed = false;
};

// One libdeflate compressor per worker, reused for every job.
class Worker {
 public:
  Worker(int level, uint8_t header0, uint8_t header1)
      : c_(libdeflate_alloc_compressor(level)), header_{header0, header1} {}
  ~Worker() { libdeflate_free_compressor(c_); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Compresses the job's input into `job.out`. libdeflate wants room for the
  // worst case, which sheet lines never come near: the piece is made in this
  // worker's scratch and only its real size is copied out, so what waits in
  // the queue is no larger than the compressed piece.
  void run(Job& job) {
    job.adler = libdeflate_adler32(1, job.in.data(), job.in.size());
    if (c_ == nullptr) return void(job.failed = true);
    const size_t head = job.seq == 0 ? 2 : 0;
    const size_t bound = libdeflate_deflate_compress_bound(c_, job.in.size());
    scratch_.resize(head + bound + kReopenRoom);
    std::copy(header_, header_ + head, scratch_.begin());
    size_t n = libdeflate_deflate_compress(c_, job.in.data(), job.in.size(), scratch_.data() + head, bound);
    if (n == 0) return void(job.failed = true);
    if (!job.last) {
      const auto reopened = reopenDeflate(std::span(scratch_.data() + head, bound + kReopenRoom), n);
      if (!reopened) return void(job.failed = true);
      n = *reopened;
    }
    job.out.assign(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(head + n));  // keeps a recycled buffer
    static const uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};
    job.crc = libdeflate_crc32(libdeflate_crc32(0, kIdat, 4), job.out.data(), job.out.size());
  }

 private:
  libdeflate_compressor* c_;
  uint8_t header_[2];
  PieceBytes scratch_;
};

class PieceCompressor final : public LineCompressor {
 public:
  PieceCompressor(PieceSink sink, int zlibLevel, unsigned threads) : sink_(std::move(sink)) {
    level_ = libdeflateLevel(zlibLevel);
    // The zlib header: deflate with a 32 KiB window, the level class in
    // FLEVEL as libdeflate sets it, and the check bits that make it a
    // multiple of 31.
    const unsigned flevel = level_ < 2 ? 0 : level_ < 6 ? 1 : level_ == 6 ? 2 : 3;
    h0_ = 0x78;
    h1_ = uint8_t(flevel << 6);
    h1_ = uint8_t(h1_ + (31 - (h0_ * 256 + h1_) % 31) % 31);
    maxInFlight_ = threads + 2;
    for (unsigned i = 0; threads > 1 && i < threads; ++i) {
#if defined(__cpp_exceptions)
      try {
        pool_.emplace_back([this] { work(); });
      } catch (...) {
        break;  // fewer threads than asked: the ones running still finish the stream
      }
#else
      pool_.emplace_back([this] { work(); });
#endif
    }
    // No worker thread: every job runs on the calling thread as it is submitted.
    if (pool_.empty()) inline_.emplace(level_, h0_, h1_);
  }

  ~PieceCompressor() override {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : pool_) t.join();
  }

  size_t batchBytes() const override { return kBatch; }

  bool add(RawBatch& batch, uint64_t shape) override {
    if (batch.empty()) return ok_;
    if (held_) submit(false);
    held_ = true;
    heldIn_.swap(batch);
    batch.clear();
    // The stream's first piece carries the zlib header, so it is never kept.
    heldKeep_ = shape != 0 && nextSeq_ > 0 ? keepRoom(shape, heldIn_.size()) : nullptr;
    std::lock_guard lock(mu_);
    if (!spare_.empty()) {
      batch.swap(spare_.back());
      spare_.pop_back();
    }
    return ok_;
  }

  bool keeps(uint64_t shape) const override { return shape != 0 && kept_.count(shape) != 0; }

  bool repeat(uint64_t shape, size_t rawBytes) override {
    const auto it = kept_.find(shape);
    if (it == kept_.end() || it->second->raw != rawBytes) return ok_ = false;  // a caller's mistake
    if (held_) submit(false);
    auto job = std::make_unique<Job>();
    job->seq = nextSeq_++;
    job->copy = it->second;
    job->done = true;
    std::unique_lock lock(mu_);
    jobs_.push_back(std::move(job));
    while (!jobs_.empty() && jobs_.front()->done) drainOne(lock);
    return ok_;
  }

  bool finish() override {
    submit(true);  // the held batch, or nothing, ends the stream
    std::unique_lock lock(mu_);
    while (!jobs_.empty()) drainOne(lock);
    return ok_;
  }

 private:
  void submit(bool last) {
    auto job = std::make_unique<Job>();
    job->seq = nextSeq_++;
    job->last = last;
    job->in.swap(heldIn_);
    heldIn_.clear();
    held_ = false;
    if (!last) job->keep = std::move(heldKeep_);
    heldKeep_.reset();
    std::unique_lock lock(mu_);
    if (!spareOut_.empty()) {
      job->out.swap(spareOut_.back());
      spareOut_.pop_back();
    }
    if (inline_) {
      lock.unlock();
      inline_->run(*job);
      job->done = true;
      lock.lock();
      jobs_.push_back(std::move(job));
    } else {
      jobs_.push_back(std::move(job));
      queued_.push_back(jobs_.back().get());
      wake_.notify_one();
    }
    // Hand out what is ready, and hold the producer back while too much is in flight.
    while (!jobs_.empty() && (jobs_.front()->done || jobs_.size() > maxInFlight_)) drainOne(lock);
  }

  // Waits for the oldest job, then passes its piece on (outside the lock).
  void drainOne(std::unique_lock<std::mutex>& lock) {
    done_.wait(lock, [this] { return jobs_.front()->done; });
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    if (job->failed) ok_ = false;
    if (ok_ && job->copy) {
      const KeptPiece& k = *job->copy;
      adler_ = uint32_t(adler32_combine(adler_, k.adler, z_off_t(k.raw)));
      ok_ = sink_(StreamPiece{std::span<const uint8_t>(k.bytes.data(), k.bytes.size()), k.crc});
    } else if (ok_) {
      if (job->keep) {
        job->keep->bytes.assign(job->out.begin(), job->out.end());
        job->keep->adler = job->adler;
        job->keep->crc = job->crc;
      }
      adler_ = uint32_t(adler32_combine(adler_, job->adler, z_off_t(job->in.size())));
      if (job->last) {
        const uint8_t trailer[4] = {uint8_t(adler_ >> 24), uint8_t(adler_ >> 16), uint8_t(adler_ >> 8),
                                    uint8_t(adler_)};
        job->out.insert(job->out.end(), trailer, trailer + 4);
        job->crc = libdeflate_crc32(job->crc, trailer, 4);
      }
      ok_ = sink_(StreamPiece{std::span<const uint8_t>(job->out.data(), job->out.size()), job->crc});
    }
    job->in.clear();
    job->out.clear();
    lock.lock();
    // Buffers go round: as many as can be in flight, so steady state never
    // asks the system for fresh pages.
    if (spare_.size() <= maxInFlight_ && job->in.capacity() > 0) spare_.push_back(std::move(job->in));
    if (spareOut_.size() <= maxInFlight_ && job->out.capacity() > 0) spareOut_.push_back(std::move(job->out));
  }

  void work() {
    Worker worker(level_, h0_, h1_);
    std::unique_lock lock(mu_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (queued_.empty()) return;
      Job* job = queued_.front();
      queued_.pop_front();
      lock.unlock();
      worker.run(*job);
      lock.lock();
      job->done = true;
      done_.notify_all();
    }
  }

  // Makes room for a kept piece of `shape` (dropping the oldest kept ones
  // beyond the budget) and returns it, unfilled. A shape seen again with
  // other bytes would be the caller's mistake; its first piece stays.
  std::shared_ptr<KeptPiece> keepRoom(uint64_t shape, size_t raw) {
    if (raw > kKeptRawBudget || kept_.count(shape) != 0) return nullptr;
    while (keptRaw_ + raw > kKeptRawBudget) {
      const auto oldest = kept_.find(keptOrder_.front());
      keptRaw_ -= oldest->second->raw;
      kept_.erase(oldest);
      keptOrder_.pop_front();
    }
    auto piece = std::make_shared<KeptPiece>();
    piece->raw = raw;
    kept_.emplace(shape, piece);
    keptOrder_.push_back(shape);
    keptRaw_ += raw;
    return piece;
  }

  PieceSink sink_;
  int level_ = 6;
  uint8_t h0_ = 0x78, h1_ = 0;
  size_t maxInFlight_ = 4;
  std::vector<std::thread> pool_;
  std::optional<Worker> inline_;

  // Producer side (the calling thread only).
  bool ok_ = true;
  bool held_ = false;
  RawBatch heldIn_;
  std::shared_ptr<KeptPiece> heldKeep_;
  size_t nextSeq_ = 0;
  // Kept pieces by shape, and their shapes oldest first.
  std::map<uint64_t, std::shared_ptr<KeptPiece>> kept_;
  std::deque<uint64_t> keptOrder_;
  size_t keptRaw_ = 0;
  uint32_t adler_ = 1;

  // Shared with the workers, under mu_.
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::deque<std::unique_ptr<Job>> jobs_;  // in stream order
  std::deque<Job*> queued_;                // not yet started
  std::vector<RawBatch> spare_;            // emptied input buffers
  std::vector<PieceBytes> spareOut_;       // emptied output buffers
};

}  // namespace

std::unique_ptr<LineCompressor> makeLineCompressor(PieceSink sink, const CompressOptions& options) {
  const int level = std::clamp(options.level, 1, 9);
  const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  return std::make_unique<PieceCompressor>(std::move(sink), level, threads);
}

}  // namespace korvu
