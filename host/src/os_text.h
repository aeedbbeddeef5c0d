// Turning system failures and file-system bytes into the texts the interface shows.
#pragma once

#include <string>
#include <string_view>

#include "collate.h"    // lowerCase, for callers comparing names
#include "file_read.h"  // osReason

namespace korvu {

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD (paths and
// names on Linux are bytes, the interface only handles text).
std::string lossyUtf8(std::string_view bytes);

bool validUtf8(std::string_view bytes);

// A path holding a NUL byte names no file: the system reads a path only up to
// its first NUL, which would reach the file named by the part before it. Such
// a path counts as missing, and touching it fails with kNulInPath as reason.
inline bool holdsNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }
inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

}  // namespace korvu
