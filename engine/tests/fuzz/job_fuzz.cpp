// libFuzzer target for the build's JSON form: any job text must be read into
// inputs or refused with words (never a library's exception text), and a job
// small enough to build quickly must build or fail in words, with every
// reported piece on its sheet and a result that writes back as JSON. Each
// entry's bytes are one tiny PNG, or missing when its "bytes" is false.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "build.h"
#include "job_json.h"

namespace {

using nlohmann::json;

// A 2 × 2 opaque RGBA PNG at 300 DPI.
const std::vector<uint8_t> kPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x09, 0x70,
    0x48, 0x59, 0x73, 0x00, 0x00, 0x2e, 0x23, 0x00, 0x00, 0x2e, 0x23, 0x01, 0x78, 0xa5, 0x3f, 0x76, 0x00, 0x00, 0x00,
    0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x19, 0x60, 0x0c, 0x00, 0x47,
    0xca, 0x07, 0xf9, 0x67, 0x59, 0x6e, 0xb7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

korvu::Result<std::optional<std::vector<uint8_t>>> bytesOf(const json& e, const std::string& what) {
  const auto it = e.find("bytes");
  if (it == e.end() || it->is_null()) return std::optional<std::vector<uint8_t>>(kPng);
  if (it->is_boolean() && !it->get<bool>()) return std::optional<std::vector<uint8_t>>();
  if (it->is_string()) return korvu::fail("bytes of " + what + " must be a byte array");
  return std::optional<std::vector<uint8_t>>(kPng);
}

void words(const std::string& text) {
  if (text.find("std::") != std::string::npos || text.find("json.exception") != std::string::npos) std::abort();
}

bool small(const korvu::BuildJob& job) {
  const korvu::BuildOptions& o = job.options;
  uint64_t copies = 0;
  for (const auto& d : job.designs) copies += std::min<uint64_t>(d.qty == 0 ? 1 : d.qty, 1000);
  return copies <= 12 && job.designs.size() <= 6 && o.widthIn <= 1 && o.edgeIn <= 0.5 && o.gapIn <= 0.5 &&
         (!o.maxLengthIn || *o.maxLengthIn <= 2) && (!o.fillers || o.fillers->size() <= 3) && o.fillerMax <= 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const json doc = json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  auto job = korvu::buildJobFromJson(doc, bytesOf, bytesOf);
  if (!job) {
    if (job.error().empty()) std::abort();
    words(job.error());
    return 0;
  }
  for (const std::string& p : korvu::gangJobProblems_(job->designs, job->options)) words(p);
  if (!small(*job)) return 0;
  job->options.threads = 1;
  auto r = korvu::gangBuild_(job->designs, job->options);
  if (!r) {
    words(r.error());
    return 0;
  }
  for (const korvu::WrittenSheet& s : r->sheets)
    for (const korvu::WrittenPiece& p : s.pieces)
      if (p.x < 0 || p.y < 0 || p.x + p.w > s.widthPx || p.y + p.h > s.heightPx) std::abort();
  const json out = korvu::buildResultJson(*r, [](size_t i, const korvu::WrittenSheet&) { return json{{"file", i}}; });
  (void)out.dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
