// Path texts as the interface sends them ("/"-joined, absolute), taken apart the
// way the disk commands need. The host never tidies a path it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvu {

// The final name of a path (trailing slashes ignored); nothing for "/", "" or a
// path whose last part is "." or "..".
std::optional<std::string> fileName(std::string_view path);

// The folder holding the path: "" for a bare name, nothing for "/" and "".
std::optional<std::string> parentOf(std::string_view path);

// "a" + "b" -> "a/b"; no doubled slash when `a` already ends in one.
std::string joinPath(std::string_view a, std::string_view b);

// The hidden temporary file beside `path`: ".<name>.<pid>-<nanoseconds>.part".
std::string tempPathFor(std::string_view path);

// The text after the last "." of the final name; a name whose only "." is its
// first character has none.
std::optional<std::string> extensionOf(std::string_view path);

bool equalsAsciiNoCase(std::string_view a, std::string_view b);

}  // namespace korvu
