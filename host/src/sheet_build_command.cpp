// build_sheet, commit_sheet and discard_sheets: the sheet build run natively
// for the interface. The host reads every design and filler file itself, the
// engine builds on every core, and each sheet PNG streams into a hidden
// temporary file in the target folder; only the result record crosses the
// bridge. The interface then claims the sheet names (its record first) and
// commits each temporary file to its final name, new-only, or discards them
// all when the creation fails.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "build.h"
#include "commands.h"
#include "file_commit.h"
#include "file_read.h"
#include "fs_paths.h"
#include "job_json.h"
#include "sheet_build_files.h"
#include "sheet_sink.h"

namespace korvu {

namespace {

using nlohmann::json;

std::string fileOf(const std::string& itemNumber) {
  const auto at = itemNumber.find(" / ");
  return at == std::string::npos ? itemNumber : itemNumber.substr(at + 3);
}

// One sheet streaming into its own hidden file. The file is removed when the
// sheet is dropped, unless it was kept for the interface to commit.
class SheetTemp final : public ByteSink {
 public:
  SheetTemp(const std::string& folder, size_t index) {
    // Two builds of one process may meet in one nanosecond: O_EXCL and a new name.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
      path_ = folder + "/" + partNameFor("sheet-" + std::to_string(index + 1) + ".png");
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      error_ = "Can't write " + path_ + ": " + osReason(errno);
      return;
    }
    sink_ = makeFdSink(fd_);
  }
  ~SheetTemp() override {
    close();
    if (!kept_ && !path_.empty() && sink_) ::unlink(path_.c_str());
  }
  SheetTemp(const SheetTemp&) = delete;
  SheetTemp& operator=(const SheetTemp&) = delete;

  bool write(std::span<const uint8_t> bytes) override {
    if (!sink_ || !error_.empty()) return false;
    if (sink_->write(bytes)) return true;
    error_ = "Can't write " + path_ + ": " + sink_->error();
    return false;
  }
  std::string error() const override { return error_; }

  // Closes the complete file; false (with error()) when the close failed.
  bool finish() {
    close();
    return error_.empty();
  }
  void keep() { kept_ = true; }
  const std::string& path() const { return path_; }

 private:
  void close() {
    if (fd_ < 0) return;
    if (::close(fd_) != 0 && error_.empty()) error_ = "Can't write " + path_ + ": " + osReason(errno);
    fd_ = -1;
  }

  std::string path_;
  int fd_ = -1;
  std::unique_ptr<ByteSink> sink_;
  std::string error_;
  bool kept_ = false;
};

std::string fillerId(const json& entry) {
  const auto it = entry.find("id");
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string("filler");
}

Result<std::optional<std::vector<uint8_t>>> pathBytes(const json& entry, const std::string& what) {
  const auto it = entry.find("path");
  if (it == entry.end() || !it->is_string()) return fail("path of " + what + " must be text");
  auto bytes = readFileVector(it->get<std::string>());
  if (!bytes) return fail(bytes.error());
  return std::optional<std::vector<uint8_t>>(std::move(*bytes));
}

Result<Answer> build_sheet(const BuildSheet& c, const EngineEvents& events) {
  const auto step = [&](const std::string& text) {
    if (events)
      events("build_step", json{{"id", c.id}, {"step", text}}.dump(-1, ' ', false, json::error_handler_t::replace));
  };
  const json job = json::parse(c.job, nullptr, false);
  if (!job.is_object()) return fail("The sheet's job is not a JSON object");
  const json* designList = job.contains("designs") ? &job["designs"] : nullptr;
  const size_t designCount = designList && designList->is_array() ? designList->size() : 0;

  size_t reading = 0;
  std::vector<std::string> fillerWarnings;
  auto parsed = buildJobFromJson(
      job,
      [&](const json& e, const std::string& what) -> Result<std::optional<std::vector<uint8_t>>> {
        ++reading;
        const auto item = e.find("itemNumber");
        const std::string name = item != e.end() && item->is_string() ? fileOf(item->get<std::string>()) : what;
        step("Reading " + name + " (" + std::to_string(reading) + " of " + std::to_string(designCount) + ")\u2026");
        return pathBytes(e, what);
      },
      // A filler that cannot be read is left out with a warning, never ending the build.
      [&](const json& e, const std::string& what) -> Result<std::optional<std::vector<uint8_t>>> {
        auto b = pathBytes(e, what);
        if (b) return b;
        if (b.error().rfind("path of ", 0) == 0) return b;
        fillerWarnings.push_back(fillerId(e) + " could not be read, so it was not used as a filler.");
        return std::optional<std::vector<uint8_t>>();
      });
  if (!parsed) return fail(parsed.error());
  BuildOptions& options = parsed->options;
  if (options.fillers) std::erase_if(*options.fillers, [](const FillerInput& f) { return !f.bytes; });

  if (auto made = makeSheetFolder(c.folder); !made) return fail(made.error());
  removeStaleSheetTemps(c.folder, kStaleSheetTempAge);

  options.dropBytes = true;
  options.onStep = step;
  std::vector<std::unique_ptr<SheetTemp>> temps;
  options.sheetSink = [&](size_t i, size_t) -> ByteSink* {
    temps.push_back(std::make_unique<SheetTemp>(c.folder, i));
    return temps.back().get();
  };
  auto result = gangBuild_(parsed->designs, options);
  if (!result) return fail(result.error());  // the temporaries go with `temps`
  for (auto& t : temps)
    if (!t->finish()) return fail(t->error());

  result->warnings.insert(result->warnings.begin(), fillerWarnings.begin(), fillerWarnings.end());
  const json out = buildResultJson(*result, [&temps](size_t i, const WrittenSheet& sheet) {
    return json{{"temp", i < temps.size() ? temps[i]->path() : std::string()}, {"size", sheet.bytes}};
  });
  for (auto& t : temps) t->keep();
  return Answer{false, out.dump(-1, ' ', false, json::error_handler_t::replace)};
}

Result<Answer> commit_sheet(const CommitSheet& c) {
  if (!isSheetTempFor(c.temp, c.path)) return fail("Not a sheet being saved: " + c.temp);
  auto done = commitPart(c.temp, c.path, true);
  if (!done) return fail(done.error());
  return Answer{false, "null"};
}

Result<Answer> discard_sheets(const DiscardSheets& c) {
  for (const auto& temp : c.temps)
    if (isSheetTemp(temp)) ::unlink(temp.c_str());
  return Answer{false, "null"};
}

}  // namespace

Result<Answer> runSheetCommand(const BuildSheet& c, const EngineEvents& events) { return build_sheet(c, events); }
Result<Answer> runSheetCommand(const CommitSheet& c) { return commit_sheet(c); }
Result<Answer> runSheetCommand(const DiscardSheets& c) { return discard_sheets(c); }

}  // namespace korvu
