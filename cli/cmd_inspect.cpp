// korvu-cli inspect: the facts record the library stores for a design, with
// the size and modification time its folder listing gives, computed by the
// same code as the app's inspect_design; with --thumb, its thumbnail too.
#include <cstdio>
#include <string>

#include "commands.h"
#include "design_facts.h"
#include "design_facts_json.h"
#include "disk.h"
#include "file_read.h"
#include "file_stamp.h"

namespace korvu::cli {

namespace {

int usage() {
  std::fputs("usage: korvu-cli inspect FILE.png [--thumb OUT.png]\n", stderr);
  return 2;
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int inspect(Args args) {
  std::string path, thumb;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--thumb" && i + 1 < args.size() && thumb.empty()) thumb = args[++i];
    else if (!args[i].starts_with("--") && path.empty()) path = args[i];
    else return usage();
  }
  if (path.empty()) return usage();

  // The stamp first, as the library lists a folder before it reads a design.
  auto stamp = fileStamp(path);
  if (!stamp) {
    std::fprintf(stderr, "%s\n", stamp.error().c_str());
    return 1;
  }
  Inspection r;
  {
    auto source = openFileSource(path);
    if (!source) {
      std::fprintf(stderr, "%s\n", source.error().c_str());
      return 1;
    }
    r = inspectDesign(**source, baseName(path), !thumb.empty());
  }
  r.facts.listed = *stamp;
  if (r.thumb) {
    const std::string png(r.thumb->png.begin(), r.thumb->png.end());
    r.thumb.reset();
    if (auto written = safe_write(thumb, png, false); !written) {
      std::fprintf(stderr, "%s\n", written.error().c_str());
      thumbNotStored(r.facts);
    }
  }
  std::printf("%s\n",
              designFactsJson(r.facts).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  return 0;
}

}  // namespace korvu::cli
