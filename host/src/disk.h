// The disk commands: each does one file operation on the path it is given and
// answers with a value or with the one text the interface shows unchanged.
// They keep nothing between calls and are safe to call from any one thread at a
// time; the guarantees that matter are against other programs and computers
// sharing the library folder (new-only writes claim their name by a hard link).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace korvu {

// A command that answers JSON null.
struct Done {
  bool operator==(const Done&) const = default;
};

struct DirEntry {
  std::string name;
  bool is_dir = false;
  uint64_t size = 0;
  uint64_t modified = 0;  // ms since 1970, truncated; 0 before 1970 or unreadable
};

// Pauses between attempts of a commit (up to 10 attempts) and of a rename (up to
// 15). Tests shorten them; the attempts themselves always happen.
struct RetryPauses {
  std::chrono::milliseconds commit{100};
  std::chrono::milliseconds rename{200};
};

inline constexpr uint64_t kReadHeadMax = 1048576;
inline constexpr int kCommitAttempts = 10;
inline constexpr int kRenameAttempts = 15;

// Starts the desktop's programs, not waiting for them. Failures carry only the
// <reason> part; the command builds the full text.
class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual Result<Done> open(const std::string& path) = 0;    // default opener
  virtual Result<Done> reveal(const std::string& path) = 0;  // file manager, item selected
};

Result<std::vector<DirEntry>> list_dir(const std::string& path);
Result<Done> make_dir(const std::string& path);
bool exists(const std::string& path);
Result<std::string> read_bytes(const std::string& path);
Result<std::string> read_head(const std::string& path, uint64_t len);
Result<std::optional<std::string>> read_text(const std::string& path);

// The safe write of write_text and write_bytes: a temporary file beside `path`,
// then a commit by hard link (new-only) or rename.
Result<Done> safe_write(const std::string& path, const std::string& bytes, bool newOnly,
                        const RetryPauses& pauses = {});
Result<Done> copy_file(const std::string& from, const std::string& to, const RetryPauses& pauses = {});
Result<Done> rename_path(const std::string& from, const std::string& to, const RetryPauses& pauses = {});
Result<Done> delete_path(const std::string& path, const std::string& library);
Result<Done> open_path(const std::string& path, Launcher& launcher);
Result<Done> reveal_path(const std::string& path, Launcher& launcher);

}  // namespace korvu
