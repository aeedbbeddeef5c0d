/*
 * Builds the sentences about colour profiles and resolution, and the number formatting they share.
 * An empty string or vector means there is nothing to report. The profile check has two passes:
 * non-RGB ICC profiles are reported first and end it, and only when there are none are the
 * profiles grouped by key and compared.
 */
#include "checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korvu {

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double roundHalfUp(double v) {
  const double r = std::floor(v + 0.5);
  return r == 0 ? 0 : r;  // never "-0"
}

std::string shortNumber(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  // Fixed notation has no exponent, so the largest double takes 309 digits and the smallest about
  // 326 characters; 400 holds either with a sign.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

static std::string wholeNumber(double v) { return shortNumber(roundHalfUp(v)); }

std::vector<std::string> gangProfileProblems_(std::span<const NamedProfile> designs) {
  std::vector<std::string> problems;
  for (const NamedProfile& d : designs) {
    // ICC colour space signatures are four characters padded with blanks, so the trailing space in
    // "RGB " is part of the value.
    if (!d.profile || d.profile->kind != "icc" || d.profile->space == "RGB ") continue;
    const std::string& space = d.profile->space;
    const char* what = space == "CMYK"   ? "a CMYK"
                       : space == "GRAY" ? "a greyscale"
                       : space == "Lab " ? "a Lab"
                                         : "a non-RGB";
    problems.push_back(d.name + " is tagged with " + what + " colour profile (" + d.profile->name +
                       "). Re-save it as RGB with the sRGB profile, then add it again.");
  }
  if (!problems.empty()) return problems;

  struct Group {
    std::string key, label;
    std::vector<std::string> names;
  };
  std::vector<Group> groups;
  const ProfileSummary untagged = untaggedProfile();
  for (const NamedProfile& d : designs) {
    const ProfileSummary& p = d.profile ? *d.profile : untagged;
    // A linear search keeps the groups in the order they are first met, which is the order the
    // text lists them in.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.key == p.key; });
    if (g == groups.end()) {
      groups.push_back({p.key, p.key == "srgb" ? "sRGB or no profile" : p.name, {}});
      g = groups.end() - 1;
    }
    g->names.push_back(d.name);
  }
  if (groups.size() <= 1) return {};
  std::string text = "The colour profiles don't match, so some colours would print wrong: ";
  for (size_t k = 0; k < groups.size(); ++k) {
    if (k) text += "; ";
    for (size_t n = 0; n < groups[k].names.size(); ++n) text += (n ? ", " : "") + groups[k].names[n];
    text += groups[k].names.size() > 1 ? " are " : " is ";
    text += groups[k].label;
  }
  text += ". Save them all as sRGB (or all with the same profile).";
  return {text};
}

std::string gangDpiProblem_(const std::string& name, std::optional<double> dpi, double /*widthPx*/, double m) {
  if (!dpi || *dpi == 0)
    return name + " has no DPI saved in it. Set its print width. Korvu does not guess or add detail.";
  const double d = *dpi;
  // With a minimum of 300, 299.5 and up passes, since it would be shown as 300; from 270 it is
  // "just under", and below 270 it may print blurry.
  if (d >= m - 0.5) return {};
  const std::string head = name + " is " + wholeNumber(d) + " DPI at this size, ";
  if (d >= m * 0.9)
    return head + "just under " + shortNumber(m) + ". It may print a little soft. Korvu does not add detail.";
  return head + "under " + shortNumber(m) + ". It may print blurry. Korvu does not add detail.";
}

std::string gangMixProblem_(const std::string& name, std::optional<double> dpi, double sheetDpi) {
  // A missing DPI becomes 0, which makes the quotient infinite or NaN, so the isfinite test sends
  // it to the text.
  const double d = dpi.value_or(0);
  const double k = sheetDpi / d;
  // The slack absorbs DPI values converted from pixels per metre: 300 / 299.9994 is about 1.000002
  // and passes, while 300 / 200 = 1.5 does not.
  if (std::isfinite(k) && std::abs(k - std::round(k)) <= 0.01) return {};
  return name + " is " + wholeNumber(d) + " DPI and the sheet file uses a " + shortNumber(sheetDpi) +
         " DPI grid. They share a sheet only when one is a whole fraction of the other (such as 150 with 300). "
         "Re-save the file. Korvu does not add detail.";
}

}  // namespace korvu
