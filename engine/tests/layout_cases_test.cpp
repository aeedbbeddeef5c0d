// Runs the case tables in tests/cases through the JSON operations, the same
// doors the interface uses, so the WebAssembly tests can run the very same
// tables. A case matches when every key it expects is there with that value
// (objects may hold more keys), lists have the same length and match element
// by element, and numbers agree within 1e-9.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "layout_json.h"

namespace korvu {
namespace {

using Op = std::function<json(const json&)>;

const std::map<std::string, Op>& ops() {
  static const std::map<std::string, Op> table = {
      {"pack", packJson},
      {"arrange", arrangeJson},
      {"layout", layoutJson},
      {"layoutRows", layoutRowsJson},
      {"fillGaps", fillGapsJson},
      {"freeAround", freeAroundJson},
      {"fillerBandHint", fillerBandHintJson},
      {"profile", profileJson},
      {"profileProblems", profileProblemsJson},
      {"dpiProblem", dpiProblemJson},
      {"mixProblem", mixProblemJson},
      {"filmStats", filmStatsJson},
      {"savingsCaption", savingsCaptionJson},
  };
  return table;
}

// Empty when `got` matches `want`, else where and how it differs.
std::string mismatch(const json& want, const json& got, const std::string& path) {
  if (want.is_number() && got.is_number()) {
    const double a = want.get<double>(), b = got.get<double>();
    if (std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a))) return {};
  } else if (want.is_object() && got.is_object()) {
    for (auto it = want.begin(); it != want.end(); ++it) {
      if (!got.contains(it.key())) return path + "." + it.key() + ": missing";
      if (auto m = mismatch(it.value(), got[it.key()], path + "." + it.key()); !m.empty()) return m;
    }
    return {};
  } else if (want.is_array() && got.is_array()) {
    if (want.size() != got.size())
      return path + ": " + std::to_string(got.size()) + " entries, expected " + std::to_string(want.size());
    for (size_t k = 0; k < want.size(); ++k)
      if (auto m = mismatch(want[k], got[k], path + "[" + std::to_string(k) + "]"); !m.empty()) return m;
    return {};
  } else if (want == got) {
    return {};
  }
  return path + ": got " + got.dump() + ", expected " + want.dump();
}

json readCases(const std::string& file) {
  std::ifstream in(std::string(KORVU_TEST_CASES) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, false);
}

class CaseTable : public testing::TestWithParam<const char*> {};

TEST_P(CaseTable, EveryCaseMatches) {
  const json table = readCases(GetParam());
  ASSERT_TRUE(table.is_object()) << GetParam() << " is not a JSON object";
  ASSERT_TRUE(table.contains("cases"));
  for (const json& c : table["cases"]) {
    const std::string name = c.value("name", "?");
    const std::string op = c.value("op", table.value("op", ""));
    SCOPED_TRACE(name);
    auto run = ops().find(op);
    ASSERT_NE(run, ops().end()) << "unknown op " << op;
    const json got = run->second(c["args"]);
    if (c.contains("expectCount")) {
      ASSERT_TRUE(got.is_array()) << got.dump();
      EXPECT_EQ(got.size(), c["expectCount"].get<size_t>());
    }
    if (c.contains("expect")) {
      EXPECT_EQ(mismatch(c["expect"], got, op), "") << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, CaseTable,
                         testing::Values("pack.json", "arrange.json", "fill_gaps.json", "checks.json"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace korvu
