/*
 * Turns the PNG bytes of one design or filler into a PreparedDesign, or into the text that says
 * why there is none. Both readers take the same path: decode, settle the DPI, clear dust and trim
 * if the options ask for it, then move the image into the outcome. They differ in what a failure
 * costs. A design that won't decode or is fully transparent sets `problem`, while such a filler
 * only leaves a warning and no `prepared`. A missing DPI is a `problem` for both.
 */
#include "build_prepare.h"

#include "checks.h"
#include "png_reader.h"
#include "trim.h"

namespace korvu {

namespace {

// The app's DPI when it gives one (not 0), else the file's. A DPI of 0 (a
// pHYs chunk of 0 per metre) or below is no DPI at all: there is nothing to
// size the design by.
std::optional<double> chosenDpi(std::optional<double> input, std::optional<double> file) {
  // Only an input of exactly 0 falls through to the file's DPI; a negative or NaN input is picked
  // here and ends as no DPI.
  std::optional<double> dpi = input && *input != 0 ? input : file;
  // Written as !(x > 0) rather than x <= 0 so that NaN is dropped too.
  if (dpi && !(*dpi > 0)) dpi.reset();
  return dpi;
}

ProfileSummary profileOf(const Image& img) {
  std::optional<std::span<const uint8_t>> icc;
  if (img.icc) icc = std::span<const uint8_t>(*img.icc);
  return gangProfile_(img.color, icc, img.srgb);
}

}  // namespace

std::string gangCustomerOfKey_(const std::string& key) {
  // The first separator decides: "A / b / c.png" gives "A".
  const size_t at = key.find(" / ");
  return at == std::string::npos ? std::string() : key.substr(0, at);
}

double gangMinDpi_(const BuildOptions& options) { return options.minDpi == 0 ? 150 : options.minDpi; }

ReadOutcome gangReadDesign_(DesignInput& input, const BuildOptions& options) {
  ReadOutcome out;
  const std::string name = input.name ? *input.name : input.itemNumber;
  auto decoded = gangDecode_(input.bytes, name);
  // Swapping with an empty vector gives the memory back, which clear() would not, so the
  // compressed file is not held beside the pixels from here on. It happens before the error check,
  // so the bytes are gone after a failed decode too.
  if (options.dropBytes) std::vector<uint8_t>().swap(input.bytes);
  if (!decoded) {
    out.problem = decoded.error();
    return out;
  }
  Image img = std::move(decoded).value();
  img.dpi = chosenDpi(input.dpi, img.dpi);
  if (!img.dpi) {
    out.problem = gangDpiProblem_(name, std::nullopt, img.w, gangMinDpi_(options));
    return out;
  }
  const std::string low = gangDpiProblem_(name, img.dpi, img.w, gangMinDpi_(options));
  if (!low.empty()) out.warnings.push_back(low);
  if (options.stripDust) out.dustCleared = gangStripDust_(img, options.faint);
  std::optional<PixelBox> box = img.whole();
  if (options.trim) box = gangTrimBox_(img, options.faint);
  if (!box) {
    out.problem = name + " is completely transparent";
    return out;
  }
  PreparedDesign p;
  p.itemNumber = input.itemNumber;
  p.name = name;
  p.box = *box;
  p.profile = profileOf(img);
  p.dpi = *img.dpi;
  p.customer = input.customer ? *input.customer : gangCustomerOfKey_(input.itemNumber);
  // Moved last, because the profile and DPI above are still read from img.
  p.image = std::move(img);
  out.prepared = std::move(p);
  return out;
}

ReadOutcome gangReadFiller_(const FillerInput& input, const BuildOptions& options) {
  ReadOutcome out;
  const std::string fname = input.name ? *input.name : !input.id.empty() ? input.id : std::string("filler");
  if (!input.bytes) {
    out.warnings.push_back(fname + " could not be read, so it was not used as a filler.");
    return out;
  }
  auto decoded = gangDecode_(*input.bytes, fname);
  if (!decoded) {
    const std::string why = decoded.error().empty() ? std::string("not a usable PNG") : decoded.error();
    out.warnings.push_back(fname + " could not be read (" + why + "), so it was not used as a filler.");
    return out;
  }
  Image img = std::move(decoded).value();
  img.dpi = chosenDpi(input.dpi, img.dpi);
  if (options.stripDust) gangStripDust_(img, options.faint);
  if (!img.dpi) {
    out.problem = gangDpiProblem_(fname, std::nullopt, img.w, gangMinDpi_(options));
    return out;
  }
  const std::string low = gangDpiProblem_(fname, img.dpi, img.w, gangMinDpi_(options));
  if (!low.empty()) out.warnings.push_back(low);
  std::optional<PixelBox> box = img.whole();
  if (options.trim) box = gangTrimBox_(img, options.faint);
  if (!box) {
    out.warnings.push_back(fname + " is completely transparent, so it was not used as a filler.");
    return out;
  }
  PreparedDesign p;
  // Without an id the display name, at worst "filler", stands in as the item number.
  p.itemNumber = !input.id.empty() ? input.id : fname;
  p.name = fname;
  p.box = *box;
  p.profile = profileOf(img);
  p.dpi = *img.dpi;
  p.customer = input.customer;
  p.filler = true;
  p.shop = input.shop;
  p.image = std::move(img);
  out.prepared = std::move(p);
  return out;
}

}  // namespace korvu
