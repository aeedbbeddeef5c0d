#include "app_paths.h"

#include "disk.h"
#include "fs_paths.h"
#include "os_text.h"

namespace korvu {

namespace {

// Settings of earlier versions move over once: only while the new folder has
// no settings.json and the old one has. A file already in the new folder (even
// one created a moment ago) is never replaced: the writes are new-only.
void carryForward(const std::string& config) {
  const auto parent = parentOf(config);
  if (!parent) return;
  const std::string previous = joinPath(*parent, kPreviousIdentifier);
  if (exists(joinPath(config, "settings.json")) || !exists(joinPath(previous, "settings.json"))) return;
  for (const char* name : {"settings.json", "current-sheet.json"}) {
    const std::string from = joinPath(previous, name);
    const std::string to = joinPath(config, name);
    if (!exists(from) || exists(to)) continue;
    auto bytes = read_bytes(from);
    if (bytes) (void)safe_write(to, *bytes, true);
  }
}

}  // namespace

Result<AppPaths> app_paths(const UserFolders& folders) {
  const auto base = folders.documents ? folders.documents : folders.home;
  if (!base) return fail("The home folder could not be determined");
  if (!folders.configBase) return fail("The configuration folder could not be determined");
  const std::string config = joinPath(*folders.configBase, kIdentifier);
  carryForward(config);
  return AppPaths{lossyUtf8(joinPath(*base, "DTF Gang Sheets")), lossyUtf8(config), "/"};
}

}  // namespace korvu
