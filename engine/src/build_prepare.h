// Reading one design or filler for the sheet build: decode, resolution check,
// dust, trim box and profile. Each call touches only its own input and
// outcome, so several run side by side and their outcomes are merged in input
// order afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "build.h"

namespace korvu {

struct ReadOutcome {
  std::optional<PreparedDesign> prepared;
  std::optional<std::string> problem;  // stops the build
  std::vector<std::string> warnings;
  uint64_t dustCleared = 0;
};

// Step 1 for one design; `bytes` is released afterwards when dropBytes is set.
ReadOutcome gangReadDesign_(DesignInput& input, const BuildOptions& options);

// Step 3 for one filler.
ReadOutcome gangReadFiller_(const FillerInput& input, const BuildOptions& options);

// The customer of a key "<customer> / <file>": the part before the first
// " / ", or empty text when there is none.
std::string gangCustomerOfKey_(const std::string& key);

// The minimum DPI of the options, with 0 meaning 150.
double gangMinDpi_(const BuildOptions& options);

}  // namespace korvu
