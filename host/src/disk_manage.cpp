// rename_path, delete_path, open_path and reveal_path.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "disk.h"
#include "fs_paths.h"
#include "os_text.h"

namespace korvu {

namespace {

// Resolves links and `..`, which needs the path to exist; otherwise nothing is returned. A NUL is
// refused first because c_str() would end there and name another path. realpath allocates the
// buffer, which is freed here.
std::optional<std::string> realPath(const std::string& path) {
  if (holdsNul(path)) return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool startsWithDot(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Whether the resolved path X (below the resolved Customers folder) names
// something the interface may delete: a customer folder, a design, or a
// design's thumbnail.
bool deletable(std::string_view below, const struct stat& st) {
  // "acme/.thumbs/a.png" splits into three names and must be a regular file; "acme" alone must be
  // a directory. Deeper paths are refused, and so is the empty string.
  std::vector<std::string_view> names;
  while (!below.empty()) {
    const size_t slash = below.find('/');
    names.push_back(below.substr(0, slash));
    if (slash == std::string_view::npos) break;
    below.remove_prefix(slash + 1);
  }
  if (names.empty() || startsWithDot(names[0])) return false;
  switch (names.size()) {
    case 1:
      return S_ISDIR(st.st_mode);
    case 2: {
      const std::string_view n = names[1];
      // The length test comes first because size() - 4 would wrap round for a shorter name.
      return S_ISREG(st.st_mode) && n.size() >= 4 && equalsAsciiNoCase(n.substr(n.size() - 4), ".png");
    }
    case 3:
      return S_ISREG(st.st_mode) && names[1] == ".thumbs";
    default:
      return false;
  }
}

}  // namespace

Result<Done> rename_path(const std::string& from, const std::string& to, const RetryPauses& pauses) {
  // A case-only change goes ahead, so a name can change case on a file system
  // that ignores case (where `to` "exists" as `from` itself).
  const bool sameName = lowerCase(from) == lowerCase(to);
  if (exists(to) && !sameName) return fail(to + " already exists");
  std::string lastReason;
  // With the default pause, 15 attempts wait 14 times 200 ms, 2.8 s in all, before the last error
  // is reported.
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(pauses.rename);
    if (holdsNul(from) || holdsNul(to)) {
      lastReason = kNulInPath;
      continue;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return Done{};
    lastReason = osReason(errno);
  }
  return fail("Can't rename " + from + ": " + lastReason + ". Close any window showing that folder and try again.");
}

// Both paths are resolved before they are compared, so a link is judged, and deleted, by where it
// leads.
Result<Done> delete_path(const std::string& path, const std::string& library) {
  const auto root = realPath(joinPath(library, "Customers"));
  if (!root) return fail("The library folder isn't there (" + library + ")");
  const auto target = realPath(path);
  if (!target) return fail(path + " isn't there");
  // The closing slash makes this a test on whole names: with "/lib/Customers/",
  // "/lib/Customers2/a" is outside.
  const std::string prefix = *root == "/" ? "/" : *root + "/";
  if (*target != *root && target->rfind(prefix, 0) != 0)
    return fail("Refusing to delete " + path + ": it isn't inside the library's Customers folder");
  struct stat st{};
  const std::string_view below =
      *target == *root ? std::string_view() : std::string_view(*target).substr(prefix.size());
  // Customers itself is refused here; otherwise deletable sees the path below it, "acme/a.png" for
  // "/lib/Customers/acme/a.png".
  if (*target == *root || ::lstat(target->c_str(), &st) != 0 || !deletable(below, st))
    return fail("Refusing to delete " + path + ": only a customer folder or a design can be deleted");
  std::error_code ec;
  // deletable lets directories through at the first level alone, so this removes one whole
  // customer folder.
  if (S_ISDIR(st.st_mode)) {
    std::filesystem::remove_all(*target, ec);  // removes links inside, never follows them
  } else if (::unlink(target->c_str()) != 0) {
    ec = std::error_code(errno, std::generic_category());
  }
  if (ec) return fail("Can't delete " + *target + ": " + osReason(ec.value()));
  return Done{};
}

Result<Done> open_path(const std::string& path, Launcher& launcher) {
  struct stat st{};
  // stat follows links, so a link is judged by its target's type, but by the extension of the path
  // as given.
  if (holdsNul(path) || ::stat(path.c_str(), &st) != 0) return fail(path + " isn't there");
  const auto ext = extensionOf(path);
  const bool png = S_ISREG(st.st_mode) && ext && equalsAsciiNoCase(*ext, "png");
  // On macOS a directory named .app is a program that opening would start, so it doesn't count as
  // a folder.
  const bool folder = S_ISDIR(st.st_mode) && !(ext && equalsAsciiNoCase(*ext, "app"));
  if (!png && !folder) return fail("Only folders and PNG files can be opened from here (" + path + ")");
  if (auto started = launcher.open(path); !started) return fail("Can't open " + path + ": " + started.error());
  return Done{};
}

Result<Done> reveal_path(const std::string& path, Launcher& launcher) {
  if (!exists(path)) return fail(path + " isn't there");
  if (auto started = launcher.reveal(path); !started) return fail("Can't show " + path + ": " + started.error());
  return Done{};
}

}  // namespace korvu
