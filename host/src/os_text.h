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

}  // namespace korvu
