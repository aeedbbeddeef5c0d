// The hidden temporary files a native sheet build leaves for the interface to
// commit: how they are recognised, and the sweep that removes the ones a
// crash left behind. A temporary is ".<name>.<pid>-<nanoseconds>.part" (the
// safe write's form, file_commit.h), so listings pass over it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "disk.h"
#include "result.h"

namespace korvu {

// Older than any build or write still running: a leftover of a crash.
inline constexpr std::chrono::hours kStaleSheetTempAge{1};

// The file name has the temporary form.
bool isSheetTempName(std::string_view name);
// A path whose file name has the temporary form.
bool isSheetTemp(std::string_view path);
// `temp` is a temporary in the folder of `path`, so committing it only gives a
// sheet of that folder its name.
bool isSheetTempFor(std::string_view temp, std::string_view path);

// Makes the target folder and the folders above it.
Result<Done> makeSheetFolder(const std::string& folder);

// Removes the temporaries in `folder` last changed more than `age` ago;
// anything else, and any failure, is left alone. Answers how many went.
int removeStaleSheetTemps(const std::string& folder, std::chrono::seconds age);

}  // namespace korvu
