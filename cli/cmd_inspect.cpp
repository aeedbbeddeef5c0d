// korvu-cli inspect: the trim box and alpha statistics the library stores for
// a design.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "alpha_stats.h"
#include "commands.h"
#include "png_reader.h"
#include "trim.h"

namespace korvu::cli {

int inspect(Args args) {
  if (args.size() != 1) {
    std::fputs("usage: korvu-cli inspect FILE.png\n", stderr);
    return 2;
  }
  const std::string path(args[0]);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "Can't read %s\n", path.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto slash = path.find_last_of('/');
  auto r = gangDecode_(bytes, slash == std::string::npos ? path : path.substr(slash + 1));
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  const auto box = gangTrimBox_(*r);
  const AlphaStats s = gangAlphaStats_(*r);
  nlohmann::ordered_json j = {{"trim", nullptr},   {"visible", s.visible}, {"semi", s.semi},
                      {"soft", s.soft},     {"softPct", s.softPct}, {"haloRisk", s.haloRisk}};
  if (box) j["trim"] = nlohmann::ordered_json{{"x", box->x}, {"y", box->y}, {"w", box->w}, {"h", box->h}};
  std::printf("%s\n", j.dump().c_str());
  return 0;
}

}  // namespace korvu::cli
