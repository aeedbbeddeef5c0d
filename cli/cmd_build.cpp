// korvu-cli build JOB.json OUTDIR: builds the sheets of a job and writes them
// as OUTDIR/sheet-1.png, sheet-2.png, ... Each sheet streams to its file as it
// is made, so no sheet is ever held in memory. Paths in the job are taken
// relative to the job file's folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "build.h"
#include "sheet_json.h"
#include "commands.h"
#include "sheet_sink.h"

namespace korvu::cli {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::vector<uint8_t>> readFile(const fs::path& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *why = "read error";
    return std::nullopt;
  }
  return bytes;
}

std::optional<double> optionalNumber(const json& j, const char* key) {
  if (!j.contains(key) || j[key].is_null()) return std::nullopt;
  return j[key].get<double>();
}

BuildOptions optionsOf(const json& o) {
  BuildOptions b;
  if (!o.is_object()) return b;
  b.widthIn = o.value("widthIn", b.widthIn);
  b.edgeIn = o.value("edgeIn", b.edgeIn);
  b.gapIn = o.value("gapIn", b.gapIn);
  if (o.contains("trim")) b.trim = !(o["trim"].is_boolean() && !o["trim"].get<bool>());
  if (o.contains("layout") && o["layout"].is_string()) b.layout = o["layout"].get<std::string>();
  if (o.contains("turn") && o["turn"].is_boolean()) b.turn = o["turn"].get<bool>();
  b.minDpi = o.value("minDpi", b.minDpi);
  b.maxLengthIn = optionalNumber(o, "maxLengthIn");
  b.padToLength = o.value("padToLength", false);
  b.stripDust = o.value("stripDust", false);
  b.faint = o.value("faint", b.faint);
  b.fillGaps = o.value("fillGaps", false);
  b.fillerMax = o.value("fillerMax", b.fillerMax);
  b.drawCuts = o.value("drawCuts", false);
  b.drawLabels = o.value("drawLabels", false);
  return b;
}

// A sheet being written to a hidden file beside its final name; it takes the
// name only once every sheet of the build is complete. Errors name the file.
class SheetFile final : public ByteSink {
 public:
  explicit SheetFile(fs::path path)
      : path_(std::move(path)), part_(path_.parent_path() / ("." + path_.filename().string() + ".part")) {
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = "Can't write " + path_.string() + ": " + std::strerror(errno);
    } else {
      sink_ = makeFdSink(fd_);
    }
  }
  ~SheetFile() override {
    close();
    if (!done_) ::unlink(part_.c_str());
  }
  bool write(std::span<const uint8_t> bytes) override {
    if (!sink_ || !error_.empty()) return false;
    if (sink_->write(bytes)) return true;
    error_ = "Can't write " + path_.string() + ": " + sink_->error();
    return false;
  }
  std::string error() const override { return error_; }
  bool close() {
    if (fd_ < 0) return error_.empty();
    if (::close(fd_) != 0 && error_.empty()) error_ = "Can't write " + path_.string() + ": " + std::strerror(errno);
    fd_ = -1;
    return error_.empty();
  }
  bool publish() {
    if (!close()) return false;
    if (::rename(part_.c_str(), path_.c_str()) != 0) {
      error_ = "Can't write " + path_.string() + ": " + std::strerror(errno);
      return false;
    }
    done_ = true;
    return true;
  }

 private:
  fs::path path_;
  fs::path part_;
  bool done_ = false;
  int fd_ = -1;
  std::unique_ptr<ByteSink> sink_;
  std::string error_;
};

int run(const fs::path& jobPath, const fs::path& outDir) {
  std::string why;
  const auto text = readFile(jobPath, &why);
  if (!text) {
    std::fprintf(stderr, "Can't read %s: %s\n", jobPath.c_str(), why.c_str());
    return 1;
  }
  const json job = json::parse(text->begin(), text->end(), nullptr, false);
  if (job.is_discarded() || !job.is_object()) {
    std::fprintf(stderr, "%s is not a JSON object\n", jobPath.c_str());
    return 2;
  }
  const fs::path base = jobPath.parent_path();
  auto pathOf = [&](const json& j) { return base / fs::path(j.value("path", std::string())); };

  std::vector<DesignInput> designs;
  for (const json& d : job.value("designs", json::array())) {
    DesignInput in;
    in.itemNumber = d.value("itemNumber", std::string());
    if (d.contains("name") && d["name"].is_string()) in.name = d["name"].get<std::string>();
    in.qty = d.value("qty", 0u);
    in.dpi = optionalNumber(d, "dpi");
    if (d.contains("customer") && d["customer"].is_string()) in.customer = d["customer"].get<std::string>();
    const fs::path p = pathOf(d);
    auto bytes = readFile(p, &why);
    if (!bytes) {
      std::fprintf(stderr, "Can't read %s: %s\n", p.c_str(), why.c_str());
      return 1;
    }
    in.bytes = std::move(*bytes);
    designs.push_back(std::move(in));
  }

  BuildOptions options = optionsOf(job.value("options", json::object()));
  options.dropBytes = true;
  if (job.contains("fillers") && job["fillers"].is_array()) {
    options.fillers.emplace();
    for (const json& f : job["fillers"]) {
      FillerInput in;
      in.id = f.value("id", std::string());
      if (f.contains("name") && f["name"].is_string()) in.name = f["name"].get<std::string>();
      in.dpi = optionalNumber(f, "dpi");
      in.customer = f.value("customer", std::string());
      in.shop = f.value("shop", false);
      in.bytes = readFile(pathOf(f), &why);  // none: the build warns and leaves it out
      options.fillers->push_back(std::move(in));
    }
  }
  options.onStep = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); };

  std::error_code ec;
  fs::create_directories(outDir, ec);
  std::vector<std::unique_ptr<SheetFile>> files;
  std::vector<std::string> names;
  options.sheetSink = [&](size_t i, size_t) -> ByteSink* {
    names.push_back("sheet-" + std::to_string(i + 1) + ".png");
    files.push_back(std::make_unique<SheetFile>(outDir / names.back()));
    return files.back().get();
  };

  auto result = gangBuild_(designs, options);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  for (auto& f : files)
    if (!f->publish()) {
      std::fprintf(stderr, "%s\n", f->error().c_str());
      return 1;
    }

  json out;
  out["dpi"] = result->dpi;
  out["depth"] = result->depth;
  out["warnings"] = result->warnings;
  out["dustCleared"] = result->dustCleared;
  out["sheets"] = json::array();
  for (size_t i = 0; i < result->sheets.size(); ++i) {
    const WrittenSheet& s = result->sheets[i];
    const json pieces = writtenPiecesJson(s.pieces);
    out["sheets"].push_back({{"file", i < names.size() ? names[i] : ""},
                             {"widthIn", s.widthIn},
                             {"lengthIn", s.lengthIn},
                             {"widthPx", s.widthPx},
                             {"heightPx", s.heightPx},
                             {"fillerCount", s.fillerCount},
                             {"pieces", pieces}});
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int build(Args args) {
  if (args.size() != 2) {
    std::fputs("usage: korvu-cli build JOB.json OUTDIR\n", stderr);
    return 2;
  }
  try {
    return run(fs::path(std::string(args[0])), fs::path(std::string(args[1])));
  } catch (const std::exception& e) {  // a job whose fields have the wrong types
    std::fprintf(stderr, "korvu-cli build: %s\n", e.what());
    return 2;
  }
}

}  // namespace korvu::cli
