// The arrangement written straight to text must read exactly as its JSON
// tree dumped the way the page's replies are: same keys in the same order,
// same numbers, same escapes. Any drift shows up as a different plan (or a
// reply the page cannot parse), so the texts are compared byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "arranged_text.h"
#include "layout_json.h"

namespace korvu {
namespace {

std::string treeText(const json& args) {
  return arrangeJson(args).dump(-1, ' ', false, json::error_handler_t::replace);
}

json pieces(std::initializer_list<std::tuple<double, double, const char*>> list) {
  json out = json::array();
  for (const auto& [w, h, customer] : list) out.push_back({{"w", w}, {"h", h}, {"customer", customer}});
  return out;
}

struct TextCase {
  const char* name;
  json args;
};

TEST(ArrangedText, ReadsAsTheJsonTree) {
  const json mixed = pieces({{900, 600, "Acme"},
                             {600, 900, "Beta"},
                             {300, 300, "Acme"},
                             {1200, 400, ""},
                             {450, 450, "Beta"},
                             {700, 250, "Acme"}});
  const json fillers = json::array({{{"id", "Shop / star.png"}, {"w", 150}, {"h", 150}, {"shop", true}},
                                    {{"id", "Acme / tag.png"}, {"w", 140.5}, {"h", 60.25}, {"customer", "Acme"}}});
  const TextCase cases[] = {
      {"tight, one sheet, fillers",
       {{"pieces", mixed}, {"width", 2000}, {"gap", 38}, {"mode", "tight"}, {"fillers", fillers}}},
      {"upright, split sheets",
       {{"pieces", mixed}, {"width", 2000}, {"gap", 38}, {"mode", "upright"}, {"limit", 1100}}},
      {"rows, split, fillers",
       {{"pieces", mixed}, {"width", 2000}, {"gap", 38}, {"mode", "rows"}, {"limit", 1000}, {"fillers", fillers}}},
      {"bands with cuts, fillers, a customer without name",
       {{"pieces", mixed}, {"width", 2000}, {"gap", 38}, {"mode", "bands"}, {"fillers", fillers}, {"fillerMax", 3}}},
      {"names that need escapes",
       {{"pieces", pieces({{400, 300, "Quote \" and \\ slash"},
                           {300, 300, "Tab\there\nline"},
                           {200, 200, "Café Ünï"},
                           {250, 200, "\x7f del"},
                           {220, 200, "bad \xff\xfe bytes"}})},
        {"width", 1000},
        {"gap", 20},
        {"mode", "bands"},
        {"fillers", json::array({{{"id", "x \"/\" \x01.png"}, {"w", 40}, {"h", 30}, {"shop", true}}})}}},
      {"an odd gap puts cuts on half pixels", {{"pieces", mixed}, {"width", 2000}, {"gap", 37}, {"mode", "rows"}}},
      {"no pieces", {{"pieces", json::array()}, {"width", 2000}, {"gap", 38}, {"mode", "tight"}}},
      {"a piece wider than the film", {{"pieces", pieces({{3000, 100, "A"}})}, {"width", 2000}, {"mode", "upright"}}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gangArrangedText_(arrangeFromJson(c.args)), treeText(c.args));
  }
}

// Every arrangement of the shared case table, written both ways.
TEST(ArrangedText, ReadsAsTheJsonTreeForEveryTableCase) {
  std::ifstream in(std::string(KORVU_TEST_CASES) + "/arrange.json");
  std::stringstream text;
  text << in.rdbuf();
  const json table = json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(table.contains("cases"));
  for (const json& c : table["cases"]) {
    if (c.value("op", table.value("op", "")) != "arrange") continue;
    SCOPED_TRACE(c.value("name", "?"));
    EXPECT_EQ(gangArrangedText_(arrangeFromJson(c["args"])), treeText(c["args"]));
  }
}

}  // namespace
}  // namespace korvu
