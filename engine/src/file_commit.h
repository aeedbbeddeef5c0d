// Giving a complete file its final name, for the native programs (host
// commands and korvu-cli); engine.wasm has no implementation of this header.
// Bytes are written to a hidden temporary file beside the target, and only
// a complete file ever takes the target's name: by a hard link when the
// write is new-only (the link fails if the name is taken, even by another
// program or computer at the same moment), else by a rename (replacing).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "result.h"

namespace korvu {

inline constexpr int COMMIT_ATTEMPTS = 10;

// The hidden temporary name for a file called `name`:
// ".<name>.<pid>-<nanoseconds since 1970>.part" (time 0 before 1970). Unique
// per process and moment, so two programs writing one name never share it;
// listings pass over it (hidden, and neither .png nor .json).
std::string partNameFor(std::string_view name);

// Commits the temporary file `part` to `path`, up to COMMIT_ATTEMPTS times
// with `pause` before every attempt but the first. New-only: a hard link,
// failing with "exists:<path> is already there" when the name is taken (a
// file system without hard links falls back to a rename). Otherwise a rename
// replacing any file at `path`. After the last failed attempt the part is
// removed and the failure reads "Can't save <path>: <reason>". On success the
// part's name is gone too.
Result<bool> commitPart(const std::string& part, const std::string& path, bool newOnly,
                        std::chrono::milliseconds pause = std::chrono::milliseconds(100));

}  // namespace korvu
