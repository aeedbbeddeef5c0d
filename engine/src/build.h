// The sheet build: the designs on a sheet (file bytes, quantities, DPIs chosen
// in the app), the shop's sheet options and the gap fillers, to written sheet
// PNGs. Either it fails with every problem of the stage that stopped it, one
// per line, or it returns the sheets with the warnings that did not stop them.
//
// Natively designs decode on several threads and scale with every core; the
// result is the same as a run on one thread. Progress texts go to `onStep`
// on the calling thread, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image.h"
#include "profile.h"
#include "result.h"
#include "sheet_sink.h"
#include "sheet_writer.h"

namespace korvu {

struct DesignInput {
  std::string itemNumber;               // "<customer> / <file>"
  std::optional<std::string> name;      // for messages; itemNumber stands in
  std::vector<uint8_t> bytes;           // the PNG file
  uint64_t qty = 0;                     // copies; 0 counts as 1
  std::optional<double> dpi;            // replaces the file's DPI when present and not 0
  std::optional<std::string> customer;  // else the part of itemNumber before " / "
};

struct FillerInput {
  std::string id;                             // "<customer> / <file>"
  std::optional<std::string> name;            // for warnings; id, then "filler", stand in
  std::optional<std::vector<uint8_t>> bytes;  // none when reading the file failed
  std::optional<double> dpi;
  std::string customer;  // empty: taken from id
  bool shop = false;     // may fill any customer's band
};

struct BuildOptions {
  double widthIn = 22;  // 0 also means 22
  double edgeIn = 0.25;
  double gapIn = 0.25;
  bool trim = true;
  std::optional<std::string> layout;  // "tight", "rows", "bands", "upright"
  std::optional<bool> turn;           // without layout: false means "upright", else "tight"
  double minDpi = 150;                // 0 also means 150
  std::optional<double> maxLengthIn;  // none or 0: one sheet as long as needed
  bool padToLength = false;
  bool stripDust = false;
  double faint = 0.03;
  bool fillGaps = false;
  std::optional<std::vector<FillerInput>> fillers;
  double fillerMax = 20;  // truncated; negatives count as 0
  bool drawCuts = false;
  bool drawLabels = false;
  std::function<void(const std::string&)> onStep;
  bool dropBytes = false;  // release each design's bytes once it is read

  // Native extras. Where sheet `index` (from 0) of `count` goes: a sink the
  // caller keeps alive until the build returns, or null for the sheet's blob.
  std::function<ByteSink*(size_t index, size_t count)> sheetSink;
  unsigned threads = 0;  // 0: every core; 1: all on the calling thread
  int level = 4;         // zlib level of the sheets
};

// A design or filler read, checked and brought to 300 DPI.
struct PreparedDesign {
  std::string itemNumber;  // the design's key, or the filler's id
  std::string name;        // message name
  Image image;             // decoded, then (from step 6) scaled to 300 DPI
  PixelBox box;            // trim box or whole image; the whole scaled image after scaling
  ProfileSummary profile;
  double dpi = 0;           // the source DPI
  uint32_t pw = 0, ph = 0;  // size on the sheet at 300 DPI
  std::string customer;
  bool filler = false;
  bool shop = false;
};

struct BuildDesign {
  std::string itemNumber;
  uint32_t w = 0, h = 0;  // sheet size in pixels
  double dpi = 0;         // source DPI
  double scale = 1;
  uint64_t qty = 1;
};

struct BuildResult {
  double dpi = 300;
  int depth = 8;
  std::vector<WrittenSheet> sheets;
  std::vector<std::string> warnings;
  uint64_t dustCleared = 0;             // designs only
  std::vector<PreparedDesign> sources;  // designs, then usable fillers
  std::vector<BuildDesign> designs;
};

// The most copies one build lays out: more would take minutes to pack and
// (past a few million) more memory than a sheet is worth. A job over it is
// refused before anything is read.
inline constexpr uint64_t GANG_MAX_COPIES_ = 20000;

// The longest a sheet can be, in inches: the writer's row limit at 300 DPI.
// Lengths, widths and margins past it are refused before anything is read.
inline constexpr double GANG_MAX_SHEET_IN_ = 7158278;

// The options and quantities the build refuses before reading any design:
// negative or impossibly long measures, an unknown layout mode, too many
// copies. Empty when the job can be built. Run by gangBuild_ first.
std::vector<std::string> gangJobProblems_(const std::vector<DesignInput>& designs, const BuildOptions& options);

// Design inputs are taken by reference so `dropBytes` can release them.
Result<BuildResult> gangBuild_(std::vector<DesignInput>& designs, const BuildOptions& options);

}  // namespace korvu
