// app_paths: where the interface keeps its library and its settings, and the
// one-time carry-forward of settings from the config folder of earlier versions.
#pragma once

#include <optional>
#include <string>

#include "result.h"

namespace korvu {

inline constexpr const char* kIdentifier = "com.korvu.gangsheet";
inline constexpr const char* kPreviousIdentifier = "com.brimwick.duruzediruro";

// The system's per-user folders as raw path bytes, each absent when it cannot
// be determined. The shell fills this from the desktop's conventions (XDG);
// tests fill it with temporary folders.
struct UserFolders {
  std::optional<std::string> home;
  std::optional<std::string> documents;
  std::optional<std::string> configBase;  // the per-user configuration folder
};

struct AppPaths {
  std::string defaultLibrary;
  std::string config;
  std::string sep = "/";
};

// Computed afresh on every call; creates no folder except through the
// carry-forward's new-only writes. Failures of the carry-forward are silent.
Result<AppPaths> app_paths(const UserFolders& folders);

}  // namespace korvu
