// The desktop around the shell: the per-user folders (XDG), the default opener
// and the file manager.
#pragma once

#include "app_paths.h"
#include "disk.h"

namespace korvu::shell {

// Documents: the XDG documents directory (absent when none is set); config: the
// XDG config directory; home: the user's home folder.
UserFolders desktopUserFolders();

// Opens with `gio open` (else `xdg-open`); shows an item through the
// freedesktop FileManager1 ShowItems call, falling back to opening its folder.
// Programs get an argument vector, never a shell, and are not waited for.
class DesktopLauncher : public Launcher {
 public:
  Result<Done> open(const std::string& path) override;
  Result<Done> reveal(const std::string& path) override;
};

}  // namespace korvu::shell
