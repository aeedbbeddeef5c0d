// The closed set of commands the interface may send over the bridge, parsed
// from a request into one small struct each, and run.
//
// Wire (POST korvu://localhost/ipc/<command>):
//   body    JSON object of arguments (empty body = {}); for write_bytes the raw
//           bytes, with headers "path" (percent-encoded) and "new-only" (any
//           value, present only for a new-only write).
//   answer  2xx with JSON (application/json) or raw bytes (application/octet-stream,
//           read_bytes and read_head); non-2xx with the one failure text.
//
// Disk commands: app_paths, list_dir, make_dir, exists, read_bytes, read_head,
// read_text, write_text, write_bytes, copy_file, rename_path, delete_path,
// open_path, reveal_path.
// Engine commands (on a worker pool of their own, never behind the disk commands):
//   inspect_design {path: string, thumb: string|null}
//       -> {w, h, dpi, depth, profile, trim, halo, softPct, exact, tscale | noThumb, error}
//       The design's facts (design_facts_json.h says which fields are present
//       when), read from the file itself. With `thumb` the thumbnail PNG is
//       written there, replacing any old one and making its folder: `tscale`
//       on success, `noThumb` when it could not be made or written. A design
//       that cannot be read or used still answers 2xx, with `error`.
//   build_sheet {id: string, folder: string, job: {designs, options, fillers}}
//       -> the build result (job_json.h), each sheet with {temp, size}
//       The job form with a "path" for each design and filler; the host reads
//       the files. Each sheet streams into a hidden temporary file in `folder`
//       (made if needed; leftovers of a crash there are removed first). Steps
//       go to the page as "build_step" events {id, step}. A failed build
//       answers the engine's text and leaves no temporary behind.
//   commit_sheet {temp: string, path: string} -> null
//       Gives a build's temporary its final name, new-only ("exists:" when taken).
//   discard_sheets {temps: string[]} -> null
//       Removes the temporaries of a creation that did not finish.
// Shell commands (answered by the window, never by the disk worker):
//   pick_folder  {title: string, start?: string|null} -> string | null
//   pick_pngs    {}                                    -> string[]
//   close_ready  {}                                    -> null   (page flushed its save after a "close" event)
//   serve_thumbs {library: string}                     -> string (the address thumbnails are served under)
//       From then on korvu://localhost/thumbs/<customer>/<file> answers the
//       thumbnail <library>/Customers/<customer>/.thumbs/<file> (thumb_files.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app_paths.h"
#include "disk.h"
#include "result.h"

namespace korvu {

struct GetAppPaths {};
struct ListDir {
  std::string path;
};
struct MakeDir {
  std::string path;
};
struct Exists {
  std::string path;
};
struct ReadBytes {
  std::string path;
};
struct ReadHead {
  std::string path;
  uint64_t len = 0;
};
struct ReadText {
  std::string path;
};
struct WriteText {
  std::string path;
  std::string text;
  bool newOnly = false;
};
struct WriteBytes {
  std::string path;
  std::string bytes;
  bool newOnly = false;
};
struct CopyFile {
  std::string from;
  std::string to;
};
struct RenamePath {
  std::string from;
  std::string to;
};
struct DeletePath {
  std::string path;
  std::string library;
};
struct OpenPath {
  std::string path;
};
struct RevealPath {
  std::string path;
};

using DiskCommand = std::variant<GetAppPaths, ListDir, MakeDir, Exists, ReadBytes, ReadHead, ReadText, WriteText,
                                 WriteBytes, CopyFile, RenamePath, DeletePath, OpenPath, RevealPath>;

struct PickFolder {
  std::string title;
  std::string start;
};  // start empty: no start folder
struct PickPngs {};
struct CloseReady {};
struct ServeThumbs {
  std::string library;
};

struct InspectDesign {
  std::string path;
  std::string thumb;
};  // thumb empty: no thumbnail

struct BuildSheet {
  std::string id;
  std::string folder;
  std::string job;
};  // job: JSON text
struct CommitSheet {
  std::string temp;
  std::string path;
};
struct DiscardSheets {
  std::vector<std::string> temps;
};

using EngineCommand = std::variant<InspectDesign, BuildSheet, CommitSheet, DiscardSheets>;

// How an engine command tells the page what it is doing (called on its worker
// thread): an event kind and its JSON detail.
using EngineEvents = std::function<void(std::string_view kind, std::string detailJson)>;

using Command = std::variant<DiskCommand, EngineCommand, PickFolder, PickPngs, CloseReady, ServeThumbs>;

// One bridge request as it arrived. Header names are lower case.
struct Request {
  std::string command;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  std::optional<std::string> header(std::string_view name) const;
};

enum class RefusalKind { UnknownCommand, BadArguments };

// A request the bridge itself refuses (never reaching a command).
struct Refusal {
  RefusalKind kind;
  std::string text;
};

std::variant<Command, Refusal> parseCommand(const Request& request);

bool isShellCommand(std::string_view name);

// A command's successful answer: JSON text, or raw bytes.
struct Answer {
  bool raw = false;
  std::string body;
};

struct CommandContext {
  Launcher& launcher;
  std::function<UserFolders()> userFolders;
  RetryPauses pauses;
};

Result<Answer> runCommand(const DiskCommand& command, const CommandContext& context);
// Safe to run on several threads at once.
Result<Answer> runCommand(const EngineCommand& command, const EngineEvents& events = {});

Result<Answer> runSheetCommand(const BuildSheet& command, const EngineEvents& events);
Result<Answer> runSheetCommand(const CommitSheet& command);
Result<Answer> runSheetCommand(const DiscardSheets& command);

}  // namespace korvu
