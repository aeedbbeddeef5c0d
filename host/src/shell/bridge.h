// The command bridge: POST korvu://localhost/ipc/<command>.
//
// The page reaches it through globalThis.korvuHost, injected before any page
// script runs (see bridgeScript()):
//   korvuHost.invoke(command, args?)              JSON arguments
//   korvuHost.invokeRaw(command, bytes, headers)  raw body + headers (write_bytes)
// Both resolve with the parsed JSON answer, or a Uint8Array for raw answers
// (read_bytes, read_head), and reject with the failure text as a plain string.
//
// Answers: 200 with JSON or raw bytes; 404 for an unknown command and 400 for
// malformed arguments (the bridge's own texts); 500 with the command's failure
// text; 405 when not sent with POST.
//
// Besides the disk commands of commands.h the bridge answers three shell commands:
//   pick_folder {title: string, start?: string|null} -> chosen folder or null
//   pick_pngs   {}  -> list of chosen PNG paths ([] when cancelled)
//   close_ready {}  -> null; the page has flushed its save after a "close" event
//   serve_thumbs {library: string} -> the address thumbnails are served under;
//                   the scheme serves that library's thumbnails from then on
//
// Disk commands run one at a time, in arrival order, on one worker thread;
// engine commands (inspect_design) run side by side on a pool of their own
// (command_lanes.h); answers go back on the main loop, which never waits for
// either.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_lanes.h"
#include "commands.h"

namespace korvu::shell {

// How a shell command answers: JSON text on success or a failure text.
using ShellReply = std::function<void(Result<std::string> json)>;

struct ShellCommands {
  std::function<void(const PickFolder&, ShellReply)> pickFolder;
  std::function<void(ShellReply)> pickPngs;
  std::function<void()> closeReady;
};

class Bridge {
 public:
  Bridge(Launcher& launcher, std::function<UserFolders()> userFolders);
  ~Bridge();

  void setShellCommands(ShellCommands shell) { shell_ = std::move(shell); }
  // Where events of engine commands go (build progress), on the main loop and
  // in the order they were sent. Set before the page can send a command.
  void setPageEvents(std::function<void(const std::string& kind, const std::string& detailJson)> send);
  // Answers one scheme request for the command named by `command`.
  void handle(WebKitURISchemeRequest* request, std::string_view command);
  // The library whose thumbnails the scheme serves (empty: none yet). Set and
  // read on the main loop only.
  const std::string& thumbLibrary() const { return thumbLibrary_; }

 private:
  ShellCommands shell_;
  std::string thumbLibrary_;
  std::function<void(const std::string&, const std::string&)> pageEvents_;
  std::unique_ptr<CommandLanes> lanes_;
};

// The start-up script that defines globalThis.korvuHost.
const char* bridgeScript();

}  // namespace korvu::shell
