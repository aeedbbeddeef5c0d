// A file's size and modification time as the folder listing reports them, for
// the native programs (the host's list_dir and korvu-cli inspect must give the
// same figures, since the library compares them to tell a changed design).
// engine.wasm has no implementation of this header.
#pragma once

#include <cstdint>
#include <string>

#include "result.h"

struct stat;

namespace korvu {

struct FileStamp {
  uint64_t size = 0;      // bytes
  uint64_t modified = 0;  // ms since 1970, truncated; 0 before 1970
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what stat() reported.
FileStamp stampOf(const struct stat& st);

// The stamp of the file at `path` (following links, like opening it does).
// Fails with "Can't read <path>: <reason>".
Result<FileStamp> fileStamp(const std::string& path);

}  // namespace korvu
