/*
 * Takes path texts apart and builds new ones purely as strings, without touching the disk. Name
 * and parent both start from the same trimmed form of the path, so they agree on which item it
 * names. The extension is cut from that name, and the temporary path combines a name derived from
 * it with the parent.
 */
#include "fs_paths.h"

#include "file_commit.h"

namespace korvu {

namespace {

// Trailing separators and "." parts name the item before them, as the system
// reads the path: "Tool.app/." is the folder Tool.app, whose name is "Tool.app".
std::string_view trimTrailing(std::string_view p) {
  for (;;) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    if (!p.ends_with("/.")) return p;
    // Only the dot goes, so the next round strips the slash it leaves: "/a/b/./" becomes "/a/b/.",
    // then "/a/b/", then "/a/b".
    p.remove_suffix(1);
  }
}

}  // namespace

std::optional<std::string> fileName(std::string_view path) {
  path = trimTrailing(path);
  if (path.empty() || path == "/") return std::nullopt;
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::optional<std::string> parentOf(std::string_view path) {
  path = trimTrailing(path);
  if (path.empty() || path == "/") return std::nullopt;
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  // For "/a" the text before the slash is empty, which would read as a bare name's parent.
  if (slash == 0) return std::string("/");
  std::string_view parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return std::string(parent);
}

std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out += '/';
  out += b;
  return out;
}

std::string tempPathFor(std::string_view path) {
  const std::string name = partNameFor(fileName(path).value_or(""));
  const auto parent = parentOf(path);
  return parent && !parent->empty() ? joinPath(*parent, name) : name;
}

std::optional<std::string> extensionOf(std::string_view path) {
  const auto name = fileName(path);
  if (!name) return std::nullopt;
  const size_t dot = name->rfind('.');
  // ".profile" has no extension, while "a." has an empty one.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace korvu
