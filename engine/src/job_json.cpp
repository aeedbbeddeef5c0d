/*
 * Reads a build job from JSON and writes the build result back as JSON. A small reader object
 * fetches typed fields from one JSON object and notes each wrong type in a shared problem list
 * instead of stopping, so reading goes on with defaults. At the end of a list, of the options or
 * of the job, a problem list that is not empty becomes one failure, its entries joined by
 * newlines. A caller splits that text back into lines and adds them to its own list.
 */
#include "job_json.h"

#include <cmath>
#include <cstdint>

#include "layout_json.h"
#include "sheet_json.h"

namespace korvu {
namespace {

using nlohmann::json;

// Reads the fields of one object, collecting a problem for every field of
// the wrong type. `of` names the object in texts: "" for the options,
// " of design 2" for an entry.
class Fields {
 public:
  // Keeps references to the JSON and to the problem list, so both must outlive this object.
  Fields(const json& j, std::string of, std::vector<std::string>& problems)
      : j_(j), of_(std::move(of)), problems_(problems) {}

  // The field, or null when it is absent or null.
  const json* get(const char* key) const {
    // Null options end up here, which makes every field read as absent.
    if (!j_.is_object()) return nullptr;
    const auto it = j_.find(key);
    return it == j_.end() || it->is_null() ? nullptr : &*it;
  }

  // Absent and wrong-typed fields both come back as none, but only the second leaves a problem, so
  // callers can apply a default without asking which it was.
  std::optional<double> number(const char* key) {
    const json* f = get(key);
    if (!f) return std::nullopt;
    if (f->is_number() && std::isfinite(f->get<double>())) return f->get<double>();
    wrong(key, "a number");
    return std::nullopt;
  }

  std::optional<bool> flag(const char* key) {
    const json* f = get(key);
    if (!f) return std::nullopt;
    if (f->is_boolean()) return f->get<bool>();
    wrong(key, "true or false");
    return std::nullopt;
  }

  std::optional<std::string> text(const char* key) {
    const json* f = get(key);
    if (!f) return std::nullopt;
    if (f->is_string()) return f->get<std::string>();
    wrong(key, "text");
    return std::nullopt;
  }

  // A list of objects; `entry` names one element ("filler" -> "filler 2").
  const json* list(const char* key) {
    const json* f = get(key);
    if (!f) return nullptr;
    if (f->is_array()) return f;
    wrong(key, "a list");
    return nullptr;
  }

  // of_ brings its own leading space, so an empty one gives "gapIn must be a number" with no gap
  // in the text.
  void wrong(const char* key, const char* what) { problems_.push_back(std::string(key) + of_ + " must be " + what); }

 private:
  const json& j_;
  std::string of_;
  std::vector<std::string>& problems_;
};

Failure failWith(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& p : problems) {
    if (!text.empty()) text += '\n';
    text += p;
  }
  return fail(text);
}

// Copies: a whole number, 0 or more. Past 2^63 every count is "too many"
// alike, so larger values are held there for the build to refuse.
std::optional<uint64_t> quantity(Fields& f, const std::string& what, std::vector<std::string>& problems) {
  const json* q = f.get("qty");
  if (!q) return std::nullopt;
  // Unsigned integers skip the double below, which would round counts past 2^53.
  if (q->is_number_unsigned()) return q->get<uint64_t>();
  // A value that is not a number becomes -1 and is refused along with the negatives. 2.0 passes as
  // 2, 2.5 is refused, and the negated test also catches NaN.
  const double v = q->is_number() ? q->get<double>() : -1;
  if (!(v >= 0) || std::floor(v) != v) {
    problems.push_back("qty of " + what + " must be a whole number, 0 or more");
    return std::nullopt;
  }
  // The cut-off sits just under 2^63 (about 9.223e18), because converting a double too large for
  // uint64_t is undefined.
  return v >= 9.2e18 ? uint64_t{1} << 63 : uint64_t(v);
}

// Reads one entry's bytes through the caller, keeping its problem.
std::optional<std::vector<uint8_t>> entryBytes(const JobBytes& bytes, const json& entry, const std::string& what,
                                               std::vector<std::string>& problems) {
  // An unset reader means the entry has no bytes, which is not a problem here.
  if (!bytes) return std::nullopt;
  auto got = bytes(entry, what);
  if (!got) {
    problems.push_back(got.error());
    return std::nullopt;
  }
  return std::move(got).value();
}

// Reads a list of entries with `one`, naming each "<noun> <n>".
template <class T, class One>
Result<std::vector<T>> entries(const json& list, const char* field, const char* noun, One one) {
  std::vector<std::string> problems;
  std::vector<T> out;
  // Null is not a list either, so a job without designs fails here.
  if (!list.is_array()) return fail(std::string(field) + " must be a list");
  out.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string what = std::string(noun) + " " + std::to_string(i + 1);
    // A bad entry is skipped but still counted, so later names keep matching list positions. The
    // shortened list never gets out, as the noted problem fails the whole read.
    if (!list[i].is_object()) {
      problems.push_back(what + " must be an object");
      continue;
    }
    out.push_back(one(list[i], what, problems));
  }
  if (!problems.empty()) return failWith(problems);
  return out;
}

DesignInput designOf(const json& j, const std::string& what, const JobBytes& bytes,
                     std::vector<std::string>& problems) {
  Fields f(j, " of " + what, problems);
  DesignInput d;
  d.itemNumber = f.text("itemNumber").value_or("");
  d.name = f.text("name");
  // A design without a qty gets 0 copies.
  d.qty = quantity(f, what, problems).value_or(0);
  d.dpi = f.number("dpi");
  d.customer = f.text("customer");
  if (auto b = entryBytes(bytes, j, what, problems)) d.bytes = std::move(*b);
  return d;
}

FillerInput fillerOf(const json& j, const std::string& what, const JobBytes& bytes,
                     std::vector<std::string>& problems) {
  Fields f(j, " of " + what, problems);
  FillerInput in;
  in.id = f.text("id").value_or("");
  in.name = f.text("name");
  in.dpi = f.number("dpi");
  in.customer = f.text("customer").value_or("");
  in.shop = f.flag("shop").value_or(false);
  // Stays optional, so a filler without bytes can be told from one whose file is empty.
  in.bytes = entryBytes(bytes, j, what, problems);
  return in;
}

// The options' own fields; fillers are read by the callers.
BuildOptions optionsOf(Fields& f) {
  BuildOptions o;
  // Falling back on the field's own value keeps the defaults in BuildOptions alone.
  o.widthIn = f.number("widthIn").value_or(o.widthIn);
  o.edgeIn = f.number("edgeIn").value_or(o.edgeIn);
  o.gapIn = f.number("gapIn").value_or(o.gapIn);
  // Only the value false turns trimming off; without a layout, only false
  // for turn means upright.
  if (const json* t = f.get("trim")) o.trim = !(t->is_boolean() && !t->get<bool>());
  o.layout = f.text("layout");
  if (const json* t = f.get("turn")) o.turn = !(t->is_boolean() && !t->get<bool>());
  o.minDpi = f.number("minDpi").value_or(o.minDpi);
  o.maxLengthIn = f.number("maxLengthIn");
  o.padToLength = f.flag("padToLength").value_or(false);
  o.stripDust = f.flag("stripDust").value_or(false);
  o.faint = f.number("faint").value_or(o.faint);
  o.fillGaps = f.flag("fillGaps").value_or(false);
  o.fillerMax = f.number("fillerMax").value_or(o.fillerMax);
  o.drawCuts = f.flag("drawCuts").value_or(false);
  o.drawLabels = f.flag("drawLabels").value_or(false);
  o.dropBytes = f.flag("dropBytes").value_or(false);
  return o;
}

// Undoes the joining done by failWith: "a\nb" becomes two problems again, so the caller's list
// holds one problem per entry.
void addProblems(const std::string& text, std::vector<std::string>& problems) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    problems.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Gives the prepared image by its size and depth; the pixels stay out of the result.
json sourceJson(const PreparedDesign& p) {
  return {{"itemNumber", p.itemNumber}, {"name", p.name},         {"w", p.image.w},     {"h", p.image.h},
          {"depth", p.image.depth},     {"dpi", p.dpi},           {"pw", p.pw},         {"ph", p.ph},
          {"profile", json(p.profile)}, {"customer", p.customer}, {"filler", p.filler}, {"shop", p.shop}};
}

}  // namespace

Result<std::vector<DesignInput>> designInputsFromJson(const json& list, const JobBytes& bytes) {
  return entries<DesignInput>(list, "designs", "design",
                              [&](const json& j, const std::string& what, std::vector<std::string>& problems) {
                                return designOf(j, what, bytes, problems);
                              });
}

Result<std::vector<FillerInput>> fillerInputsFromJson(const json& list, const JobBytes& bytes) {
  return entries<FillerInput>(list, "fillers", "filler",
                              [&](const json& j, const std::string& what, std::vector<std::string>& problems) {
                                return fillerOf(j, what, bytes, problems);
                              });
}

Result<BuildOptions> buildOptionsFromJson(const json& options, const JobBytes& fillerBytes) {
  // Null passes and gives the defaults.
  if (!options.is_null() && !options.is_object()) return fail("options must be an object");
  std::vector<std::string> problems;
  Fields f(options, "", problems);
  BuildOptions o = optionsOf(f);
  // list() has already noted a value that is not an array, so the call below cannot report it a
  // second time.
  if (const json* list = f.list("fillers")) {
    auto fillers = fillerInputsFromJson(*list, fillerBytes);
    if (fillers) o.fillers = std::move(fillers).value();
    else addProblems(fillers.error(), problems);
  }
  if (!problems.empty()) return failWith(problems);
  return o;
}

Result<BuildJob> buildJobFromJson(const json& job, const JobBytes& designBytes, const JobBytes& fillerBytes) {
  if (!job.is_object()) return fail("The job must be a JSON object");
  std::vector<std::string> problems;
  BuildJob out;
  // contains() comes first because [] on a const object needs the key to exist. The conditional
  // yields a temporary copy, which the reference keeps alive to the end of the function.
  const json& designs = job.contains("designs") ? job["designs"] : json();
  if (auto d = designInputsFromJson(designs, designBytes)) out.designs = std::move(d).value();
  else addProblems(d.error(), problems);
  const json& options = job.contains("options") ? job["options"] : json();
  // Read even when the designs failed, so one run reports the problems of both.
  if (auto o = buildOptionsFromJson(options, fillerBytes)) out.options = std::move(o).value();
  else addProblems(o.error(), problems);
  // Must come after the options, whose assignment above replaces out.options whole and would wipe
  // these fillers. Null in either place counts as not given; when both are given, this list is not
  // read at all.
  if (job.contains("fillers") && !job["fillers"].is_null()) {
    if (options.is_object() && options.contains("fillers") && !options["fillers"].is_null())
      problems.push_back("fillers must be given once, beside the options or inside them");
    else if (auto f = fillerInputsFromJson(job["fillers"], fillerBytes)) out.options.fillers = std::move(f).value();
    else addProblems(f.error(), problems);
  }
  if (!problems.empty()) return failWith(problems);
  return out;
}

json buildResultJson(const BuildResult& r, const SheetWhere& where) {
  // Starts as an array so that a build with no sheets writes [] and not null.
  json sheets = json::array();
  for (size_t i = 0; i < r.sheets.size(); ++i) {
    const WrittenSheet& s = r.sheets[i];
    json sheet = {{"widthIn", s.widthIn},   {"lengthIn", s.lengthIn},       {"widthPx", s.widthPx},
                  {"heightPx", s.heightPx}, {"fillerCount", s.fillerCount}, {"pieces", writtenPiecesJson(s.pieces)}};
    // A field from the caller replaces one of the same name set above.
    if (where) sheet.update(where(i, s));
    sheets.push_back(std::move(sheet));
  }
  json sources = json::object();
  // Keyed by item number: if two sources share one, the later replaces the earlier.
  for (const PreparedDesign& p : r.sources) sources[p.itemNumber] = sourceJson(p);
  json designs = json::array();
  for (const BuildDesign& d : r.designs)
    designs.push_back(
        {{"itemNumber", d.itemNumber}, {"w", d.w}, {"h", d.h}, {"dpi", d.dpi}, {"scale", d.scale}, {"qty", d.qty}});
  return {{"dpi", r.dpi},
          {"depth", r.depth},
          {"sheets", std::move(sheets)},
          {"warnings", r.warnings},
          {"dustCleared", r.dustCleared},
          {"sources", std::move(sources)},
          {"designs", std::move(designs)}};
}

}  // namespace korvu
