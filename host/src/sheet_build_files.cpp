/*
 * Recognises sheet temporaries by the shape of their names and clears old ones from a folder. The
 * path checks and the clean-up share one name test, so they accept the same names. Only the
 * clean-up also looks at the file's type and age.
 */
#include "sheet_build_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <memory>

#include "fs_paths.h"

namespace korvu {

namespace {

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

bool isSheetTempName(std::string_view name) {
  constexpr std::string_view kPart = ".part";
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kPart)) return false;
  name.remove_suffix(kPart.size());
  const auto dot = name.rfind('.');
  // A dot at position 0 is the leading one, so nothing separates a name from the stamp. In
  // ".sheet-1.png.42-1700.part" the last dot left gives the stamp "42-1700".
  if (dot == 0 || dot == std::string_view::npos) return false;
  const std::string_view stamp = name.substr(dot + 1);  // <pid>-<nanoseconds>
  const auto dash = stamp.find('-');
  return dash != std::string_view::npos && allDigits(stamp.substr(0, dash)) && allDigits(stamp.substr(dash + 1));
}

bool isSheetTemp(std::string_view path) {
  const auto name = fileName(path);
  return name && isSheetTempName(*name);
}

bool isSheetTempFor(std::string_view temp, std::string_view path) {
  const auto a = parentOf(temp);
  const auto b = parentOf(path);
  // The folders are compared as text, so two spellings of one folder don't match.
  return isSheetTemp(temp) && a && b && *a == *b;
}

Result<Done> makeSheetFolder(const std::string& folder) { return make_dir(folder); }

int removeStaleSheetTemps(const std::string& folder, std::chrono::seconds age) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return 0;
  const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
  int removed = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    if (!isSheetTempName(e->d_name)) continue;
    const std::string path = joinPath(folder, e->d_name);
    struct stat st{};
    // lstat doesn't follow links, so a link with a matching name is left alone, as is a file
    // exactly at the age limit.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= before) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace korvu
