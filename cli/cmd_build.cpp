// korvu-cli build JOB.json OUTDIR: builds the sheets of a job and writes them
// as OUTDIR/sheet-1.png, sheet-2.png, ... and prints the build result as one
// JSON object (each sheet's "file" names its file in OUTDIR). The job is the
// engine's build form (job_json.h) with a "path" in place of each design's
// and filler's bytes, taken relative to the job file's folder.
//
// Sheets are never replaced: a sheet name that is already taken, before the
// build or by another build finishing first into the same folder, stops the
// build with a text saying so, and any sheet this build had already named is
// taken back. Each sheet streams into a hidden temporary file of its own
// (".sheet-1.png.<pid>-<ns>.part") and takes its name only once every sheet
// of the build is complete, by a hard link that fails if the name is taken,
// so another program never sees a partial sheet and two builds at once never
// mix or damage each other's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "build.h"
#include "commands.h"
#include "file_commit.h"
#include "file_read.h"
#include "job_json.h"
#include "sheet_sink.h"

namespace korvu::cli {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string takenText(const std::string& path) {
  return path + " is already there \u2014 korvu-cli build never replaces a sheet; give it an empty folder";
}

// The bytes of the file an entry's "path" names, relative to `base`.
Result<std::vector<uint8_t>> entryFile(const fs::path& base, const json& entry, const std::string& what) {
  const auto it = entry.find("path");
  if (it == entry.end() || !it->is_string()) return fail("path of " + what + " must be text");
  return readFileVector((base / fs::path(it->get<std::string>())).string());
}

// A sheet being written to its own hidden file beside its final name.
class SheetFile final : public ByteSink {
 public:
  explicit SheetFile(fs::path path)
      : path_(std::move(path)), part_(path_.parent_path() / partNameFor(path_.filename().string())) {
    struct stat st{};
    if (::stat(path_.c_str(), &st) == 0) {
      error_ = takenText(path_.string());
      return;
    }
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = "Can't write " + path_.string() + ": " + osReason(errno);
    } else {
      partMade_ = true;
      sink_ = makeFdSink(fd_);
    }
  }
  ~SheetFile() override {
    close();
    if (partMade_) ::unlink(part_.c_str());
  }
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;

  bool write(std::span<const uint8_t> bytes) override {
    if (!sink_ || !error_.empty()) return false;
    if (sink_->write(bytes)) return true;
    error_ = "Can't write " + path_.string() + ": " + sink_->error();
    return false;
  }
  std::string error() const override { return error_; }

  // Gives the complete file its name, new-only.
  bool claim() {
    if (!close()) return false;
    auto done = commitPart(part_.string(), path_.string(), true);
    partMade_ = false;  // the commit took the part's name away, either way
    if (!done) {
      const std::string& e = done.error();
      error_ = e.rfind("exists:", 0) == 0 ? takenText(path_.string()) : e;
      return false;
    }
    struct stat st{};
    if (::stat(path_.c_str(), &st) == 0) {
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
    claimed_ = true;
    return true;
  }
  // Takes a claimed name back, only while it is still this build's file.
  void unclaim() {
    struct stat st{};
    if (claimed_ && ::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
    claimed_ = false;
  }

 private:
  bool close() {
    if (fd_ < 0) return error_.empty();
    if (::close(fd_) != 0 && error_.empty()) error_ = "Can't write " + path_.string() + ": " + osReason(errno);
    fd_ = -1;
    return error_.empty();
  }

  fs::path path_;
  fs::path part_;
  int fd_ = -1;
  bool partMade_ = false;  // the part file exists and is this build's
  std::unique_ptr<ByteSink> sink_;
  std::string error_;
  bool claimed_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

int run(const fs::path& jobPath, const fs::path& outDir) {
  const auto text = readFileBytes(jobPath.string(), size_t{64} << 20);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().c_str());
    return 1;
  }
  const json doc = json::parse(text->data(), text->data() + text->size(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    std::fprintf(stderr, "%s is not a JSON object\n", jobPath.c_str());
    return 2;
  }
  const fs::path base = jobPath.parent_path();
  auto job = buildJobFromJson(
      doc,
      [&](const json& e, const std::string& what) -> Result<std::optional<std::vector<uint8_t>>> {
        auto b = entryFile(base, e, what);
        if (!b) return fail(b.error());
        return std::optional<std::vector<uint8_t>>(std::move(b).value());
      },
      // A filler that cannot be read is left out with the build's warning.
      [&](const json& e, const std::string& what) -> Result<std::optional<std::vector<uint8_t>>> {
        const auto it = e.find("path");
        if (it == e.end() || !it->is_string()) return fail("path of " + what + " must be text");
        auto b = entryFile(base, e, what);
        return b ? std::optional<std::vector<uint8_t>>(std::move(b).value()) : std::nullopt;
      });
  if (!job) {
    std::fprintf(stderr, "%s\n", job.error().c_str());
    return 2;
  }
  BuildOptions& options = job->options;
  options.dropBytes = true;
  options.onStep = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); };

  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) {
    std::fprintf(stderr, "Can't make the folder %s: %s\n", outDir.c_str(), osReason(ec.value()).c_str());
    return 1;
  }
  std::vector<std::unique_ptr<SheetFile>> files;
  std::vector<std::string> names;
  options.sheetSink = [&](size_t i, size_t) -> ByteSink* {
    names.push_back("sheet-" + std::to_string(i + 1) + ".png");
    files.push_back(std::make_unique<SheetFile>(outDir / names.back()));
    return files.back().get();
  };

  auto result = gangBuild_(job->designs, options);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  // All sheets or none: a name taken meanwhile gives back the ones claimed.
  for (size_t i = 0; i < files.size(); ++i)
    if (!files[i]->claim()) {
      for (size_t k = 0; k < i; ++k) files[k]->unclaim();
      std::fprintf(stderr, "%s\n", files[i]->error().c_str());
      return 1;
    }

  const json out = buildResultJson(*result, [&names](size_t i, const WrittenSheet&) {
    return json{{"file", i < names.size() ? names[i] : std::string()}};
  });
  std::printf("%s\n", out.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  return 0;
}

}  // namespace

int build(Args args) {
  if (args.size() != 2) {
    std::fputs("usage: korvu-cli build JOB.json OUTDIR\n", stderr);
    return 2;
  }
  // Nothing the engine or the library throws reaches the user as it is.
  try {
    return run(fs::path(std::string(args[0])), fs::path(std::string(args[1])));
  } catch (const std::bad_alloc&) {
    std::fputs("korvu-cli build: there is not enough memory for this job\n", stderr);
  } catch (...) {
    std::fputs("korvu-cli build: the build stopped on an internal error\n", stderr);
  }
  return 1;
}

}  // namespace korvu::cli
