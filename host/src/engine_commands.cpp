// The engine commands: inspect_design here, the sheet build in
// sheet_build_command.cpp. Each reads the design file itself (no
// design bytes cross the bridge), runs the native engine on the calling worker
// thread and answers with the engine's own JSON form of the result.
#include <nlohmann/json.hpp>

#include <string>

#include "commands.h"
#include "design_facts.h"
#include "design_facts_json.h"
#include "disk.h"
#include "file_read.h"
#include "fs_paths.h"

namespace korvu {

namespace {

Answer factsAnswer(const DesignFacts& facts) {
  return Answer{false, designFactsJson(facts).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

Result<Answer> inspect_design(const InspectDesign& c) {
  Inspection r;
  {
    auto source = openFileSource(c.path);
    if (!source) {
      DesignFacts unreadable;
      unreadable.error = source.error();
      return factsAnswer(unreadable);
    }
    r = inspectDesign(**source, fileName(c.path).value_or(c.path), !c.thumb.empty());
  }  // the file closes here; it was read a piece at a time, and the decoded image went inside inspectDesign
  if (r.thumb) {
    const std::string png(r.thumb->png.begin(), r.thumb->png.end());
    r.thumb.reset();
    if (!safe_write(c.thumb, png, false)) thumbNotStored(r.facts);
  }
  return factsAnswer(r.facts);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

Result<Answer> runCommand(const EngineCommand& command, const EngineEvents& events) {
  return std::visit(Overloaded{[](const InspectDesign& c) { return inspect_design(c); },
                               [&](const BuildSheet& c) { return runSheetCommand(c, events); },
                               [](const CommitSheet& c) { return runSheetCommand(c); },
                               [](const DiscardSheets& c) { return runSheetCommand(c); }},
                    command);
}

}  // namespace korvu
