// The sheet writer: one laid-out sheet to the bytes of a transparent RGBA PNG
// at the sheet's resolution, made one scan line at a time. Only the pieces
// crossing the current line are visited; raw lines wait in one batch at a
// time and the compressed stream is all that accumulates (in memory), or
// nothing does (when the caller gives a ByteSink).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image.h"
#include "labels.h"
#include "result.h"
#include "sheet_paint.h"
#include "sheet_sink.h"
#include "sheet_take.h"

namespace korvu {

// What the writer reads of a prepared design: its scaled image, its size on
// the sheet and its name. The image is borrowed and must outlive the call.
struct SheetSource {
  const Image* image = nullptr;
  uint32_t pw = 0;
  uint32_t ph = 0;
  std::string itemNumber;
};

struct WriterSettings {
  uint32_t sheetW = 0;  // the film width: the image's width
  uint32_t edge = 0;    // margin on every side of the content
  uint32_t gap = 0;     // only decides whether cut lines are drawn
  double dpi = 300;
  int depth = 8;                            // 8 or 16
  std::optional<std::vector<uint8_t>> icc;  // iCCP data to embed; none tags the sheet sRGB
  uint32_t padTo = 0;                       // least image height, 0 for none
  std::vector<double> cuts;                 // y of cut lines on the sheet, margin included
  std::vector<SheetLabel> labels;
};

struct WrittenPiece {
  std::string itemNumber;
  int64_t x = 0;  // top-left on the sheet, margin included
  int64_t y = 0;
  uint32_t w = 0;  // as placed (swapped when turned)
  uint32_t h = 0;
  bool turned = false;
  bool filler = false;
};

struct WrittenSheet {
  std::vector<uint8_t> blob;  // the PNG file; empty when it went to a ByteSink
  uint64_t bytes = 0;         // the file's size either way
  double widthIn = 0;
  double lengthIn = 0;
  uint32_t widthPx = 0;
  uint32_t heightPx = 0;
  std::vector<WrittenPiece> pieces;  // in drawing order: by top, then placement order
  size_t fillerCount = 0;            // set by the sheet build
};

// Where the file goes and how it is compressed. With no sink the file is
// returned in `blob`.
struct SheetOutput {
  ByteSink* sink = nullptr;
  CompressOptions compress;
};

// Fails with "The sheet is too large to write." when its size passes the PNG
// limits or this build's memory, and with the sink's own error text when the
// bytes cannot be written (nothing more is written after that).
Result<WrittenSheet> gangWrite_(std::span<const SheetTake> take, std::span<const SheetSource> sources,
                                const WriterSettings& settings, const SheetOutput& output = {});

// A piece as the writer draws it: left and top on the sheet, placed size.
struct PlacedPiece {
  const SheetSource* source = nullptr;
  int64_t left = 0;
  int64_t top = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  bool turned = false;
  bool filler = false;
  size_t order = 0;  // placement index, for stable drawing order
};

// Copies placed row `py` of the piece into the line at column `left`: source
// pixel (px, py) upright, (source width - 1 - py, px) turned; 8-bit samples
// widened by × 257 into a 16-bit line, written big-endian. Columns off the
// line are dropped.
void gangCopyRow_(ScanLine line, const PlacedPiece& piece, uint32_t py);

}  // namespace korvu
