#include "build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "build_arrange.h"
#include "build_prepare.h"
#include "checks.h"
#include "labels.h"
#include "parallel.h"
#include "png_chunk.h"
#include "scale.h"

namespace korvu {

namespace {

int64_t px(double inches) { return int64_t(std::floor(inches * 300 + 0.5)); }

std::string inches2(double pixels) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", pixels / 300);
  return buf;
}

Failure failWith(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& p : problems) {
    if (!text.empty()) text += '\n';
    text += p;
  }
  return fail(text);
}

void step(const BuildOptions& o, const std::string& text) {
  if (o.onStep) o.onStep(text);
}

// Reads items in groups as wide as the thread count: each group's progress
// texts (designs only) first (in order, on this thread), then the group side by side. The
// outcomes land in input order, whatever finished first.
template <class Inputs, class Read>
std::vector<ReadOutcome> readAll(Inputs& inputs, const BuildOptions& o, unsigned threads, Read read) {
  std::vector<ReadOutcome> out(inputs.size());
  const size_t group = std::max(1u, threads == 0 ? parallelThreads() : threads);
  for (size_t start = 0; start < inputs.size(); start += group) {
    const size_t n = std::min(group, inputs.size() - start);
    if constexpr (requires { inputs[0].itemNumber; })
      for (size_t i = start; i < start + n; ++i) step(o, "Reading " + inputs[i].itemNumber + "\u2026");
    parallelFor(
        n,
        [&](size_t b, size_t e) {
          for (size_t i = b; i < e; ++i) out[start + i] = read(inputs[start + i]);
        },
        unsigned(n));
  }
  return out;
}

// Brings a prepared design to 300 DPI; its box becomes the whole new image.
Result<bool> scaleToSheet(PreparedDesign& p, unsigned threads) {
  const PxSize size = gangPxSize_(p.box, p.dpi, 300);
  auto scaled = gangResample_(std::move(p.image), p.box, size.w, size.h, threads);
  if (!scaled) return fail(p.name + ": " + scaled.error());
  p.image = std::move(scaled).value();
  p.box = p.image.whole();
  p.pw = p.image.w;
  p.ph = p.image.h;
  return true;
}

// A measure in inches: 0 or more, and no more than a sheet can span (so its
// pixels stay far inside 64 bits).
void checkInches(const char* name, double v, std::vector<std::string>& problems) {
  if (!(v >= 0)) problems.push_back(std::string(name) + " must be 0 or more");
  else if (v > GANG_MAX_SHEET_IN_)
    problems.push_back(std::string(name) + " must be at most " + shortNumber(GANG_MAX_SHEET_IN_) +
                       " in \u2014 a longer sheet cannot be written");
}

// Whether every placement lies inside the usable area (and the content
// limit): a piece off its sheet would be reported but never printed.
bool allOnSheet(const std::vector<PlannedSheet>& sheets, const std::vector<PreparedDesign>& prepared, int64_t usable,
                int64_t limit) {
  for (const PlannedSheet& s : sheets)
    for (const SheetTake& t : s.take) {
      if (t.src >= prepared.size()) return false;
      const PreparedDesign& p = prepared[t.src];
      const int64_t w = t.turned ? p.ph : p.pw, h = t.turned ? p.pw : p.ph;
      if (t.x < 0 || t.y < 0 || t.x + w > usable || (limit > 0 && t.y + h > limit)) return false;
    }
  return true;
}

}  // namespace

std::vector<std::string> gangJobProblems_(const std::vector<DesignInput>& designs, const BuildOptions& o) {
  std::vector<std::string> problems;
  checkInches("widthIn", o.widthIn, problems);
  checkInches("edgeIn", o.edgeIn, problems);
  checkInches("gapIn", o.gapIn, problems);
  if (o.maxLengthIn) checkInches("maxLengthIn", *o.maxLengthIn, problems);
  if (o.layout && *o.layout != "tight" && *o.layout != "rows" && *o.layout != "bands" && *o.layout != "upright")
    problems.push_back("layout must be \"tight\", \"rows\", \"bands\" or \"upright\"");
  // Counted with saturation: a sum past the cap is refused whatever it is.
  uint64_t copies = 0;
  for (const DesignInput& d : designs) copies += std::min<uint64_t>(d.qty == 0 ? 1 : d.qty, GANG_MAX_COPIES_ + 1);
  if (copies > GANG_MAX_COPIES_) {
    uint64_t exact = 0;
    bool over = false;
    for (const DesignInput& d : designs) {
      const uint64_t q = d.qty == 0 ? 1 : d.qty;
      over = over || q > UINT64_MAX - exact;
      exact = over ? UINT64_MAX : exact + q;
    }
    problems.push_back("This job has " + (over ? std::string("too many") : std::to_string(exact)) +
                       " transfers \u2014 one build can lay out at most " + std::to_string(GANG_MAX_COPIES_) +
                       ". Split it over several orders.");
  }
  return problems;
}

Result<BuildResult> gangBuild_(std::vector<DesignInput>& designs, const BuildOptions& o) {
  BuildResult result;
  const unsigned threads = o.threads;
  std::vector<std::string> problems = gangJobProblems_(designs, o);
  if (!problems.empty()) return failWith(problems);

  // Designs: every problem of this stage is collected before failing.
  auto read = readAll(designs, o, threads, [&o](DesignInput& d) { return gangReadDesign_(d, o); });
  std::vector<PreparedDesign>& prepared = result.sources;
  std::vector<size_t> designOf;  // input index of each prepared design
  for (size_t i = 0; i < read.size(); ++i) {
    ReadOutcome& r = read[i];
    for (auto& w : r.warnings) result.warnings.push_back(std::move(w));
    result.dustCleared += r.dustCleared;
    if (r.problem) problems.push_back(*r.problem);
    if (r.prepared) {
      prepared.push_back(std::move(*r.prepared));
      designOf.push_back(i);
    }
  }
  read.clear();
  if (!problems.empty()) return failWith(problems);
  if (prepared.empty()) return fail("Nothing to put on the sheet.");
  const size_t designCount = prepared.size();

  // Fillers: most faults only leave the filler out, with a warning.
  if (o.fillGaps && o.fillers) {
    auto fill = readAll(*o.fillers, o, threads, [&o](const FillerInput& f) { return gangReadFiller_(f, o); });
    for (ReadOutcome& r : fill) {
      for (auto& w : r.warnings) result.warnings.push_back(std::move(w));
      if (r.problem) problems.push_back(*r.problem);
      if (r.prepared) prepared.push_back(std::move(*r.prepared));
    }
  }

  // Profiles, designs first, fillers after.
  std::vector<NamedProfile> named;
  for (const PreparedDesign& p : prepared) named.push_back({p.name, p.profile});
  for (auto& p : gangProfileProblems_(named)) problems.push_back(std::move(p));
  if (!problems.empty()) return failWith(problems);

  // Depth and the profile to embed: any 16-bit art makes a 16-bit sheet.
  std::optional<std::vector<uint8_t>> icc;
  for (const PreparedDesign& p : prepared) {
    if (p.image.depth == 16) result.depth = 16;
    if (!icc && !p.profile.srgbLike && p.image.icc) icc = p.image.icc;
  }

  // Designs to 300 DPI, each decoded image giving way to its scaled one.
  for (size_t i = 0; i < designCount; ++i) {
    auto scaled = scaleToSheet(prepared[i], threads);
    if (!scaled) problems.push_back(scaled.error());
  }
  if (!problems.empty()) return failWith(problems);

  // Sheet geometry in pixels.
  const int64_t sheetW = px(o.widthIn == 0 ? 22 : o.widthIn);
  const int64_t edge = px(o.edgeIn);
  const int64_t gap = px(o.gapIn);
  const int64_t usable = sheetW - 2 * edge;
  const std::string mode = o.layout ? *o.layout : (o.turn && !*o.turn ? "upright" : "tight");
  const bool turns = gangBuildModeTurns_(mode);

  // Designs too wide for the film in every orientation they may take.
  for (size_t i = 0; i < designCount; ++i) {
    const PreparedDesign& p = prepared[i];
    if (p.pw > usable && !(turns && p.ph <= usable))
      problems.push_back(p.name + " is " + inches2(p.pw) + " in wide \u2014 more than the " + inches2(double(usable)) +
                         " in a sheet can take");
  }
  if (!problems.empty()) return failWith(problems);

  // Pieces: every copy of every design.
  std::vector<ArrangePiece> pieces;
  for (size_t i = 0; i < designCount; ++i) {
    const DesignInput& in = designs[designOf[i]];
    const uint64_t qty = in.qty == 0 ? 1 : in.qty;
    const PreparedDesign& p = prepared[i];
    result.designs.push_back({p.itemNumber, p.pw, p.ph, p.dpi, 1, qty});
    for (uint64_t k = 0; k < qty; ++k) pieces.push_back({p.pw, p.ph, p.customer, i});
  }

  // Fillers to 300 DPI; too wide both ways stay out.
  std::vector<ArrangeFiller> fillerSizes;
  for (size_t i = designCount; i < prepared.size(); ++i) {
    PreparedDesign& p = prepared[i];
    auto scaled = scaleToSheet(p, threads);
    if (!scaled) {
      result.warnings.push_back(p.name + " could not be read (" + scaled.error() +
                                "), so it was not used as a filler.");
      continue;
    }
    if (p.pw > usable && p.ph > usable) {
      result.warnings.push_back(p.name + " is wider than the sheet, so it was not used as a filler.");
      continue;
    }
    const std::string customer = p.customer.empty() ? gangCustomerOfKey_(p.itemNumber) : p.customer;
    fillerSizes.push_back({p.itemNumber, p.pw, p.ph, customer, p.shop, i});
  }

  // Packing takes a while on a long job: say so first.
  step(o, "Fitting " + std::to_string(pieces.size()) + " transfers\u2026");

  // A fixed length: every copy must fit it upright or, where allowed, turned.
  const bool fixed = o.maxLengthIn && *o.maxLengthIn != 0;
  const int64_t limit = fixed ? px(*o.maxLengthIn) - 2 * edge : 0;
  if (fixed) {
    for (const ArrangePiece& piece : pieces) {
      const bool upright = piece.w <= usable && piece.h <= limit;
      const bool turned = turns && piece.h <= usable && piece.w <= limit;
      if (!upright && !turned)
        problems.push_back(prepared[piece.src].name + " is " + inches2(double(piece.w)) + " \u00d7 " +
                           inches2(double(piece.h)) + " in \u2014 it does not fit on a " + shortNumber(*o.maxLengthIn) +
                           " in long sheet");
    }
    if (!problems.empty()) return failWith(problems);
  }

  // Arrange the copies over sheets, with gap fillers on each.
  const double fillerMax = std::max(0.0, std::trunc(o.fillerMax));
  const auto planned = gangBuildArrange_(pieces, usable, gap, mode, limit,
                                         o.fillGaps ? fillerSizes : std::vector<ArrangeFiller>{}, fillerMax);
  if (!planned) return fail("A design is too wide for the sheet.");
  if (!allOnSheet(*planned, prepared, usable, limit))
    return fail("A design was laid out off the sheet, so no sheet was written.");

  // Write each sheet in turn.
  std::vector<SheetSource> sources;
  sources.reserve(prepared.size());
  for (const PreparedDesign& p : prepared) sources.push_back({&p.image, p.pw, p.ph, p.itemNumber});
  WriterSettings ws;
  ws.sheetW = uint32_t(std::clamp<int64_t>(sheetW, 0, 0x7fffffff));
  ws.edge = uint32_t(std::clamp<int64_t>(edge, 0, 0x7fffffff));
  ws.gap = uint32_t(std::clamp<int64_t>(gap, 0, 0x7fffffff));
  ws.dpi = 300;
  ws.depth = result.depth;
  ws.icc = icc;
  ws.padTo = o.padToLength && fixed ? uint32_t(px(*o.maxLengthIn)) : 0;  // within the row limit: checked first
  const bool cuts = o.drawCuts && double(gap) + 0.01 >= 30;
  const uint32_t labelH = gangLabelPx_(300);
  const size_t count = planned->size();
  for (size_t i = 0; i < count; ++i) {
    const PlannedSheet& plan = (*planned)[i];
    step(o, "Writing sheet " + std::to_string(i + 1) + " of " + std::to_string(count) + "\u2026");
    ws.cuts.clear();
    if (cuts)
      for (double c : plan.cuts) ws.cuts.push_back(c + double(edge));
    ws.labels.clear();
    if (o.drawLabels)
      for (const ArrangeBand& b : plan.bands)
        ws.labels.push_back({double(std::max<int64_t>(0, edge + b.y - int64_t(labelH))), labelH, b.name});
    SheetOutput out;
    out.sink = o.sheetSink ? o.sheetSink(i, count) : nullptr;
    out.compress = CompressOptions{o.level, threads};
    auto sheet = gangWrite_(plan.take, sources, ws, out);
    if (!sheet) return fail(sheet.error());
    sheet->fillerCount = plan.fillerCount;
    result.sheets.push_back(std::move(sheet).value());
  }
  return result;
}

}  // namespace korvu
