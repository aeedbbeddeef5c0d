// The native sheet compressor: batches of scan lines are deflated on worker
// threads as independent raw-deflate pieces, each primed with the last 32 KiB
// of the batch before it and ended by a sync flush (so it stops on a byte
// boundary), then joined in order behind one zlib header and closed with the
// Adler-32 of all lines, combined piece by piece. The joined pieces are one
// valid zlib stream, byte for byte the same however many threads ran.
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sheet_sink.h"

namespace korvu {

namespace {

constexpr size_t kBatch = size_t(4) << 20;
constexpr size_t kWindow = size_t(32) << 10;

struct Job {
  size_t seq = 0;
  bool last = false;
  RawBatch in;
  std::vector<uint8_t> dict;  // the previous batch's tail
  std::vector<uint8_t> out;
  uLong adler = 1;
  uLong crc = 0;
  bool done = false;
  bool failed = false;
};

// One deflate state per worker, reset for every job.
class Worker {
 public:
  explicit Worker(int level) {
    ok_ = deflateInit2(&zs_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Worker() {
    if (ok_) deflateEnd(&zs_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Compresses the job's input into `job.out` (a recycled buffer when the
  // caller has one, so steady state allocates nothing).
  void run(Job& job, uint8_t header0, uint8_t header1) {
    job.adler = adler32(1, job.in.data(), uInt(job.in.size()));
    if (!ok_ || deflateReset(&zs_) != Z_OK) return void(job.failed = true);
    if (!job.dict.empty() && deflateSetDictionary(&zs_, job.dict.data(), uInt(job.dict.size())) != Z_OK)
      return void(job.failed = true);
    const size_t bound = deflateBound(&zs_, uLong(job.in.size())) + 16;
    if (scratch_.size() < bound) scratch_.resize(bound);
    size_t used = 0;
    if (job.seq == 0) {
      scratch_[0] = header0;
      scratch_[1] = header1;
      used = 2;
    }
    zs_.next_in = job.in.data();
    zs_.avail_in = uInt(job.in.size());
    const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
    int rc;
    do {
      if (used == scratch_.size()) scratch_.resize(scratch_.size() * 2);
      zs_.next_out = scratch_.data() + used;
      zs_.avail_out = uInt(scratch_.size() - used);
      rc = deflate(&zs_, flush);
      used = scratch_.size() - zs_.avail_out;
    } while (rc == Z_OK && (zs_.avail_out == 0 || zs_.avail_in > 0));
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return void(job.failed = true);
    job.out.assign(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(used));  // keeps a recycled buffer
    static const Bytef kIdat[4] = {'I', 'D', 'A', 'T'};
    job.crc = crc32(crc32(0, kIdat, 4), job.out.data(), uInt(job.out.size()));
  }

 private:
  z_stream zs_{};
  bool ok_ = false;
  std::vector<uint8_t> scratch_;
};

class ParallelCompressor final : public LineCompressor {
 public:
  ParallelCompressor(PieceSink sink, int level, unsigned threads) : sink_(std::move(sink)), level_(level) {
    // The zlib header: deflate with a 32 KiB window, the level class in FLEVEL,
    // and the check bits that make it a multiple of 31.
    const unsigned flevel = level_ <= 1 ? 0 : level_ <= 5 ? 1 : level_ == 6 ? 2 : 3;
    h0_ = 0x78;
    h1_ = uint8_t(flevel << 6);
    h1_ = uint8_t(h1_ + (31 - (h0_ * 256 + h1_) % 31) % 31);
    maxInFlight_ = threads + 2;
    for (unsigned i = 0; i < threads; ++i) {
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
    if (pool_.empty()) broken_ = true;
  }

  ~ParallelCompressor() override {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : pool_) t.join();
  }

  size_t batchBytes() const override { return kBatch; }

  bool add(RawBatch& batch) override {
    if (batch.empty()) return ok_;
    if (held_) submit(false);
    held_ = true;
    heldIn_.swap(batch);
    batch.clear();
    std::lock_guard lock(mu_);
    if (!spare_.empty()) {
      batch.swap(spare_.back());
      spare_.pop_back();
    }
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
    job->dict = tail_;
    const size_t keep = std::min(kWindow, job->in.size());
    if (!last) tail_.assign(job->in.end() - std::ptrdiff_t(keep), job->in.end());
    std::unique_lock lock(mu_);
    if (!spareOut_.empty()) {
      job->out.swap(spareOut_.back());
      spareOut_.pop_back();
    }
    jobs_.push_back(std::move(job));
    queued_.push_back(jobs_.back().get());
    wake_.notify_one();
    // Hand out what is ready, and hold the producer back while too much is in flight.
    while (!jobs_.empty() && (jobs_.front()->done || jobs_.size() > maxInFlight_)) drainOne(lock);
  }

  // Waits for the oldest job, then passes its piece on (outside the lock).
  void drainOne(std::unique_lock<std::mutex>& lock) {
    if (broken_) {
      jobs_.clear();
      queued_.clear();
      ok_ = false;
      return;
    }
    done_.wait(lock, [this] { return jobs_.front()->done; });
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    if (job->failed) ok_ = false;
    if (ok_) {
      adler_ = adler32_combine(adler_, job->adler, z_off_t(job->in.size()));
      if (job->last) {
        const uint8_t trailer[4] = {uint8_t(adler_ >> 24), uint8_t(adler_ >> 16), uint8_t(adler_ >> 8),
                                    uint8_t(adler_)};
        job->out.insert(job->out.end(), trailer, trailer + 4);
        job->crc = crc32(job->crc, trailer, 4);
      }
      ok_ = sink_(StreamPiece{job->out, uint32_t(job->crc)});
    }
    job->in.clear();
    job->out.clear();
    lock.lock();
    // Buffers go round: as many as can be in flight, so steady state never
    // asks the system for fresh pages.
    if (spare_.size() <= maxInFlight_) spare_.push_back(std::move(job->in));
    if (spareOut_.size() <= maxInFlight_) spareOut_.push_back(std::move(job->out));
  }

  void work() {
    Worker worker(level_);
    std::unique_lock lock(mu_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (queued_.empty()) return;
      Job* job = queued_.front();
      queued_.pop_front();
      lock.unlock();
      worker.run(*job, h0_, h1_);
      lock.lock();
      job->done = true;
      done_.notify_all();
    }
  }

  PieceSink sink_;
  int level_;
  uint8_t h0_ = 0x78, h1_ = 0;
  size_t maxInFlight_ = 4;
  std::vector<std::thread> pool_;
  bool broken_ = false;

  // Producer side (the calling thread only).
  bool ok_ = true;
  bool held_ = false;
  RawBatch heldIn_;
  std::vector<uint8_t> tail_;
  size_t nextSeq_ = 0;
  uLong adler_ = 1;

  // Shared with the workers, under mu_.
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::deque<std::unique_ptr<Job>> jobs_;  // in stream order
  std::deque<Job*> queued_;                // not yet started
  std::vector<RawBatch> spare_;                 // emptied input buffers
  std::vector<std::vector<uint8_t>> spareOut_;  // emptied output buffers
};

}  // namespace

std::unique_ptr<LineCompressor> makeLineCompressor(PieceSink sink, const CompressOptions& options) {
  const int level = std::clamp(options.level, 1, 9);
  unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  if (threads <= 1) return makeSerialCompressor(std::move(sink), CompressOptions{level, 1});
  return std::make_unique<ParallelCompressor>(std::move(sink), level, threads);
}

}  // namespace korvu
