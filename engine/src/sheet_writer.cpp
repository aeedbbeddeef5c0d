#include "sheet_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "png_chunk.h"

namespace korvu {

namespace {

constexpr const char* kTooLarge = "The sheet is too large to write.";
constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// A scan line must fit one zlib call and, with its batch, wasm32's memory.
constexpr uint64_t kMaxLine = uint64_t(1) << 28;

int64_t roundHalfUp(double v) { return int64_t(std::floor(v + 0.5)); }

uint8_t narrow(uint16_t v) { return uint8_t((uint32_t(v) * 255 + 32767) / 65535); }

// The bytes of a chunk, to the sink.
bool putChunk(ByteSink& sink, const PngChunk& c) {
  return sink.write(c.head) && sink.write(c.data) && sink.write(c.crc);
}

// Counts what passes through, so a sheet streamed elsewhere still reports its size.
class CountingSink final : public ByteSink {
 public:
  explicit CountingSink(ByteSink& to) : to_(to) {}
  bool write(std::span<const uint8_t> bytes) override {
    count += bytes.size();
    return to_.write(bytes);
  }
  std::string error() const override { return to_.error(); }
  uint64_t count = 0;

 private:
  ByteSink& to_;
};

struct LabelRun {
  int64_t top;
  uint32_t height;
  std::u32string chars;
};

// The art spans of the pieces on the current line, sorted and merged.
void artOf(const std::vector<PlacedPiece>& pieces, const std::vector<size_t>& active, std::vector<ArtSpan>& art) {
  art.clear();
  for (size_t i : active) art.push_back({pieces[i].left, pieces[i].left + int64_t(pieces[i].w)});
  std::sort(art.begin(), art.end(), [](const ArtSpan& a, const ArtSpan& b) { return a.x0 < b.x0; });
  size_t n = 0;
  for (const ArtSpan& s : art) {
    if (n > 0 && s.x0 <= art[n - 1].x1) {
      art[n - 1].x1 = std::max(art[n - 1].x1, s.x1);
    } else {
      art[n++] = s;
    }
  }
  art.resize(n);
}

// Lays the sheet's lines out in batches ahead of the writer, and names each
// batch's content by what is drawn on its lines: which source row of which
// piece lands where, cut lines and label rows. Two batches with the same
// description hold the same bytes, so the compressor may turn a batch it has
// seen into the piece it already made. A batch ends where it would outgrow the
// compressor's batch size, and also where a piece begins or ends: copies of a
// design repeated down the sheet then start their batches on the same rows of
// each copy, and those batches repeat.
class BatchPlanner {
 public:
  struct Batch {
    int64_t first = 0;
    int64_t lines = 0;
    uint64_t shape = 0;
  };

  BatchPlanner(const std::vector<PlacedPiece>& pieces, const SheetSource* sources, const std::vector<int64_t>& cutRows,
               const std::vector<LabelRun>& labels, int64_t height, size_t lineBytes, size_t batchLimit)
      : pieces_(pieces),
        sources_(sources),
        cutRows_(cutRows),
        labels_(labels),
        height_(height),
        lineBytes_(lineBytes),
        batchLimit_(batchLimit) {
    for (const PlacedPiece& p : pieces) {
      edges_.push_back(p.top);
      edges_.push_back(p.top + int64_t(p.h));
    }
    std::sort(edges_.begin(), edges_.end());
  }

  // The next batch, or none after the last line.
  std::optional<Batch> next() {
    if (y_ >= height_) return std::nullopt;
    Batch b;
    b.first = y_;
    // The pieces on the batch's lines: the same on every line, since a batch
    // ends where one begins or ends. Each as source, column, placed width
    // (the span it clears, and where cut lines stop), turn and the source row
    // on the first line.
    while (next_ < pieces_.size() && pieces_[next_].top <= y_) active_.push_back(next_++);
    std::erase_if(active_, [&](size_t i) { return pieces_[i].top + int64_t(pieces_[i].h) <= y_; });
    recipe_.clear();
    for (size_t i : active_) {
      const PlacedPiece& p = pieces_[i];
      recipe_.insert(recipe_.end(), {int64_t(p.source - sources_), p.left, int64_t(p.w), p.turned ? 1 : 0, y_ - p.top});
    }
    recipe_.push_back(-1);
    size_t bytes = 0;
    do {
      describeLine(b.first);
      bytes += lineBytes_;
      ++y_;
    } while (y_ < height_ && bytes + lineBytes_ <= batchLimit_ && !edgeAt(y_));
    b.lines = y_ - b.first;
    recipe_.push_back(b.lines);
    const auto [it, fresh] = shapes_.try_emplace(recipe_, shapes_.size() + 1);
    b.shape = it->second;
    return b;
  }

 private:
  bool edgeAt(int64_t y) {
    while (edge_ < edges_.size() && edges_[edge_] < y) ++edge_;
    return edge_ < edges_.size() && edges_[edge_] == y;
  }

  // What else is drawn on line y_ of the batch starting at `first`, by the
  // line's place in the batch: a cut along it, and label rows.
  void describeLine(int64_t first) {
    const int64_t y = y_;
    while (cut_ < cutRows_.size() && cutRows_[cut_] < y) ++cut_;
    if (cut_ < cutRows_.size() && cutRows_[cut_] == y) recipe_.insert(recipe_.end(), {y - first, -2});
    for (size_t l = 0; l < labels_.size(); ++l)
      if (y >= labels_[l].top && y < labels_[l].top + int64_t(labels_[l].height))
        recipe_.insert(recipe_.end(), {y - first, int64_t(l), y - labels_[l].top});
  }

  const std::vector<PlacedPiece>& pieces_;
  const SheetSource* sources_;
  const std::vector<int64_t>& cutRows_;
  const std::vector<LabelRun>& labels_;
  const int64_t height_;
  const size_t lineBytes_, batchLimit_;
  std::vector<int64_t> edges_;
  size_t edge_ = 0, next_ = 0, cut_ = 0;
  int64_t y_ = 0;
  std::vector<size_t> active_;
  std::vector<int64_t> recipe_;
  std::map<std::vector<int64_t>, uint64_t> shapes_;
};

}  // namespace

void gangCopyRow_(ScanLine line, const PlacedPiece& piece, uint32_t py) {
  const bool wide = line.depth == 16;
  const size_t bpp = wide ? 8 : 4;
  // Placed columns [c0, end) that land on the line; of them, [c0, c1) have a
  // source pixel. The rest of the span is cleared, so the piece's rectangle
  // is always written whole.
  const int64_t c0 = std::max<int64_t>(0, -piece.left);
  const int64_t end = std::min<int64_t>(piece.w, int64_t(line.width) - piece.left);
  if (c0 >= end) return;
  // Column c of the piece on the line (c0 <= c <= end, so never before the line).
  const auto at = [&](int64_t c) { return line.bytes.data() + 1 + size_t(piece.left + c) * bpp; };
  const Image* img = piece.source ? piece.source->image : nullptr;
  int64_t c1 = c0;
  if (img != nullptr && img->px.size() >= gangPxBytes_(img->w, img->h, img->depth).value_or(SIZE_MAX)) {
    if (piece.turned && py < img->w) c1 = std::min<int64_t>(end, img->h);
    if (!piece.turned && py < img->h) c1 = std::min<int64_t>(end, img->w);
  }
  if (c1 < end) std::memset(at(std::max(c0, c1)), 0, size_t(end - std::max(c0, c1)) * bpp);
  if (c0 >= c1) return;
  uint8_t* out = at(c0);
  const size_t n = size_t(c1 - c0);
  // Source pixel of placed column c: upright (c, py); turned (w - 1 - py, c),
  // stepping down the source column one row per placed column.
  const size_t first = piece.turned ? (size_t(c0) * img->w + (img->w - 1 - py)) : (size_t(py) * img->w + size_t(c0));
  const size_t step = piece.turned ? size_t(img->w) * 4 : 4;
  if (img->depth == 8) {
    const uint8_t* s = img->px8() + first * 4;
    if (!wide) {
      if (!piece.turned) {
        std::memcpy(out, s, n * 4);
      } else {
        for (size_t i = 0; i < n; ++i, s += step, out += 4) std::memcpy(out, s, 4);
      }
    } else {
      for (size_t i = 0; i < n; ++i, s += step, out += 8)
        for (int c = 0; c < 4; ++c) out[2 * c] = out[2 * c + 1] = s[c];
    }
  } else {
    const uint16_t* s = img->px16() + first * 4;
    if (wide) {
      for (size_t i = 0; i < n; ++i, s += step, out += 8)
        for (int c = 0; c < 4; ++c) {
          out[2 * c] = uint8_t(s[c] >> 8);
          out[2 * c + 1] = uint8_t(s[c]);
        }
    } else {  // never made by the build (a 16-bit source makes a 16-bit sheet)
      for (size_t i = 0; i < n; ++i, s += step, out += 4)
        for (int c = 0; c < 4; ++c) out[c] = narrow(s[c]);
    }
  }
}

Result<WrittenSheet> gangWrite_(std::span<const SheetTake> take, std::span<const SheetSource> sources,
                                const WriterSettings& settings, const SheetOutput& output) {
  const double dpi = settings.dpi > 0 ? settings.dpi : 300;
  const int depth = settings.depth == 16 ? 16 : 8;
  const uint64_t bpp = depth == 16 ? 8 : 4;
  const uint32_t W = settings.sheetW;

  // Pieces where they land on the sheet, in drawing order: by top, ties in placement order.
  std::vector<PlacedPiece> pieces;
  pieces.reserve(take.size());
  for (size_t i = 0; i < take.size(); ++i) {
    const SheetTake& t = take[i];
    if (t.src >= sources.size()) continue;
    const SheetSource& s = sources[t.src];
    PlacedPiece p;
    p.source = &s;
    p.left = int64_t(settings.edge) + t.x;
    p.top = int64_t(settings.edge) + t.y;
    p.w = t.turned ? s.ph : s.pw;
    p.h = t.turned ? s.pw : s.ph;
    p.turned = t.turned;
    p.filler = t.filler;
    p.order = i;
    pieces.push_back(p);
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const PlacedPiece& a, const PlacedPiece& b) { return a.top < b.top; });

  // Image size: the content and its margin, or the padded length when longer.
  int64_t bottom = 0;
  for (const PlacedPiece& p : pieces) bottom = std::max(bottom, p.top + int64_t(p.h));
  int64_t H = bottom + int64_t(settings.edge);
  if (settings.padTo > 0 && H < int64_t(settings.padTo)) H = settings.padTo;
  H = std::max<int64_t>(H, 1);  // a PNG holds at least one row
  const uint64_t lineBytes = 1 + uint64_t(W) * bpp;
  if (W < 1 || W > GANG_CHUNK_MAX_ || uint64_t(H) > GANG_CHUNK_MAX_ || lineBytes > kMaxLine) return fail(kTooLarge);
  if (settings.icc && settings.icc->size() > GANG_CHUNK_MAX_) return fail(kTooLarge);

  // Cut rows: each cut marks its rounded row and the one below (2 px lines).
  std::vector<int64_t> cutRows;
  if (double(settings.gap) + 0.01 >= 0.1 * dpi) {
    for (double c : settings.cuts) {
      const int64_t r = roundHalfUp(c);
      cutRows.push_back(r);
      cutRows.push_back(r + 1);
    }
    std::sort(cutRows.begin(), cutRows.end());
    cutRows.erase(std::unique(cutRows.begin(), cutRows.end()), cutRows.end());
  }
  std::vector<LabelRun> labels;
  for (const SheetLabel& l : settings.labels)
    labels.push_back({roundHalfUp(l.y), l.h ? l.h : gangLabelPx_(dpi), gangLabelChars_(l.text)});

  // The file up to the image data.
  MemorySink memory;
  CountingSink sink(output.sink ? *output.sink : memory);
  const auto failed = [&]() -> Failure {
    const std::string why = sink.error();
    return fail(why.empty() ? std::string("The sheet could not be written.") : why);
  };
  uint8_t ihdr[13] = {};
  gangPutU32_(ihdr, W);
  gangPutU32_(ihdr + 4, uint32_t(H));
  ihdr[8] = uint8_t(depth);
  ihdr[9] = 6;
  uint8_t phys[9] = {};
  const auto ppm = uint32_t(roundHalfUp(dpi / 0.0254));
  gangPutU32_(phys, ppm);
  gangPutU32_(phys + 4, ppm);
  phys[8] = 1;
  static const uint8_t kPerceptual[1] = {0};
  if (!sink.write(kSignature) || !putChunk(sink, gangChunk_("IHDR", ihdr)) || !putChunk(sink, gangChunk_("pHYs", phys)))
    return failed();
  if (!(settings.icc ? putChunk(sink, gangChunk_("iCCP", *settings.icc))
                     : putChunk(sink, gangChunk_("sRGB", kPerceptual))))
    return failed();

  // Scan lines, in batches, to the compressor; its pieces become IDATs.
  const PieceSink toIdat = [&sink](const StreamPiece& piece) {
    uint8_t head[8];
    gangPutU32_(head, uint32_t(piece.bytes.size()));
    std::memcpy(head + 4, "IDAT", 4);
    uint8_t crc[4];
    gangPutU32_(crc, piece.idatCrc);
    return sink.write(head) && sink.write(piece.bytes) && sink.write(crc);
  };
  auto compressor = makeLineCompressor(toIdat, output.compress);
  const size_t batchLimit = compressor->batchBytes();
  const size_t batchRoom = std::max(batchLimit, size_t(lineBytes));
  RawBatch batch;
  batch.reserve(batchRoom);
  std::vector<size_t> active;
  std::vector<ArtSpan> art;
  size_t next = 0;
  auto cutAt = cutRows.begin();
  BatchPlanner planner(pieces, sources.data(), cutRows, labels, H, size_t(lineBytes), batchLimit);
  while (const auto b = planner.next()) {
    if (compressor->keeps(b->shape)) {
      if (!compressor->repeat(b->shape, size_t(b->lines) * size_t(lineBytes))) return failed();
      continue;
    }
    // It may come back without room (the first few times): make it now.
    batch.reserve(batchRoom);
    for (int64_t y = b->first; y < b->first + b->lines; ++y) {
      while (next < pieces.size() && pieces[next].top <= y) active.push_back(next++);
      std::erase_if(active, [&](size_t i) { return pieces[i].top + int64_t(pieces[i].h) <= y; });
      const size_t at = batch.size();
      batch.resize(at + size_t(lineBytes));  // not cleared: every byte is set below
      const ScanLine line{std::span<uint8_t>(batch.data() + at, size_t(lineBytes)), W, depth};
      // The line starts as filter None and transparent black wherever no piece
      // will write; each piece then writes its whole span.
      line.bytes[0] = 0;
      artOf(pieces, active, art);
      int64_t clearFrom = 0;
      for (const ArtSpan& a : art) {
        const int64_t x0 = std::clamp<int64_t>(a.x0, 0, W), x1 = std::clamp<int64_t>(a.x1, 0, W);
        if (x0 > clearFrom) std::memset(&line.bytes[1 + size_t(clearFrom) * bpp], 0, size_t(x0 - clearFrom) * bpp);
        clearFrom = std::max(clearFrom, x1);
      }
      if (clearFrom < int64_t(W)) std::memset(&line.bytes[1 + size_t(clearFrom) * bpp], 0, size_t(W - clearFrom) * bpp);
      for (size_t i : active) gangCopyRow_(line, pieces[i], uint32_t(y - pieces[i].top));
      while (cutAt != cutRows.end() && *cutAt < y) ++cutAt;
      if (cutAt != cutRows.end() && *cutAt == y) gangPaintCut_(line, art);
      for (const LabelRun& l : labels)
        if (y >= l.top && y < l.top + int64_t(l.height))
          gangPaintLabel_(line, art, l.chars, l.height, uint32_t(y - l.top));
    }
    if (!compressor->add(batch, b->shape)) return failed();
  }
  if (!compressor->finish()) return failed();
  compressor.reset();
  if (!putChunk(sink, gangChunk_("IEND", {}))) return failed();

  // The record of what went where.
  WrittenSheet sheet;
  sheet.widthIn = double(W) / dpi;
  sheet.lengthIn = double(H) / dpi;
  sheet.widthPx = W;
  sheet.heightPx = uint32_t(H);
  sheet.pieces.reserve(pieces.size());
  for (const PlacedPiece& p : pieces)
    sheet.pieces.push_back({p.source->itemNumber, p.left, p.top, p.w, p.h, p.turned, p.filler});
  sheet.bytes = sink.count;
  if (!output.sink) sheet.blob = std::move(memory.bytes);
  return sheet;
}

}  // namespace korvu
