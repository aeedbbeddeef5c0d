// The texts that say why designs cannot share a sheet (colour profiles) or
// will print soft (resolution). Checks never fail; callers decide what stops
// a sheet and what is only a warning.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "profile.h"

namespace korvu {

struct NamedProfile {
  std::string name;                       // how the design is named in the texts
  std::optional<ProfileSummary> profile;  // none counts as untagged sRGB
};

// Non-RGB profiles, each a problem of its own; else one text when the
// designs' profile keys differ. Empty when they may share a sheet.
std::vector<std::string> gangProfileProblems_(std::span<const NamedProfile> designs);

// The resolution warning for a design at its print size against the shop's
// minimum: empty when fine, a stop when the file has no DPI (absent or 0).
std::string gangDpiProblem_(const std::string& name, std::optional<double> dpi, double widthPx, double minimum);

// Empty when the design's DPI divides the sheet's grid evenly.
std::string gangMixProblem_(const std::string& name, std::optional<double> dpi, double sheetDpi);

// A number in its shortest decimal form, as the interface writes it (150, 149.5).
std::string shortNumber(double v);

// Round half up to a whole number.
double roundHalfUp(double v);

}  // namespace korvu
