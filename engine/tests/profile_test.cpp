// Colour profile summaries from iCCP data. The ICC profiles are built here
// byte by byte (version 2 "desc", version 4 "mluc", other colour spaces, cut
// short, not inflatable), and the free profiles Debian ships
// (icc-profiles-free) are read as they are.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checks.h"
#include "codec.h"
#include "profile.h"

namespace korvu {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void putText(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

// A version 2 text description tag: "desc", reserved, count with the 0, text.
Bytes descTag(std::string_view text, uint32_t count = 0) {
  Bytes t;
  putText(t, "desc");
  put32(t, 0);
  put32(t, count ? count : uint32_t(text.size() + 1));
  putText(t, text);
  t.push_back(0);
  return t;
}

// A version 4 multi-localized text tag with one record.
Bytes mlucTag(std::u16string_view text, std::string_view lang = "enUS") {
  Bytes t;
  putText(t, "mluc");
  put32(t, 0);
  put32(t, 1);   // records
  put32(t, 12);  // record size
  putText(t, lang);
  put32(t, uint32_t(text.size() * 2));
  put32(t, 28);  // offset from the tag's start
  for (char16_t u : text) {
    t.push_back(uint8_t(u >> 8));
    t.push_back(uint8_t(u));
  }
  return t;
}

// A profile with the given colour space and, first in its tag table, an
// unrelated tag and then the description tag.
Bytes iccProfile(std::string_view space, const Bytes& desc) {
  Bytes p(128, 0);
  std::copy(space.begin(), space.end(), p.begin() + 16);
  put32(p, 2);  // tags
  const uint32_t wtpt = 128 + 4 + 24, descAt = wtpt + 20;
  putText(p, "wtpt");
  put32(p, wtpt);
  put32(p, 20);
  putText(p, "desc");
  put32(p, descAt);
  put32(p, uint32_t(desc.size()));
  p.resize(wtpt + 20, 0);
  p.insert(p.end(), desc.begin(), desc.end());
  const uint32_t size = uint32_t(p.size());
  for (int k = 0; k < 4; ++k) p[size_t(k)] = uint8_t(size >> (24 - 8 * k));
  return p;
}

// iCCP chunk data: keyword, 0, compression method 0, zlib stream.
Bytes iccp(std::string_view keyword, const Bytes& profile) {
  Bytes d(keyword.begin(), keyword.end());
  d.push_back(0);
  d.push_back(0);
  const Bytes z = codec::deflateZlib(profile);
  d.insert(d.end(), z.begin(), z.end());
  return d;
}

ProfileSummary summary(const Bytes& data, bool color = true) { return gangProfile_(color, std::span(data), false); }

TEST(Profile, WithoutEmbeddedProfile) {
  EXPECT_EQ(gangProfile_(true, std::nullopt, false), (ProfileSummary{"none", "RGB ", "no profile", true, "srgb"}));
  EXPECT_EQ(gangProfile_(true, std::nullopt, true), (ProfileSummary{"srgb", "RGB ", "sRGB", true, "srgb"}));
  // Grey art counts as sRGB whatever profile it carries.
  const Bytes cmyk = iccp("Coated", iccProfile("CMYK", descTag("Coated FOGRA39")));
  EXPECT_EQ(summary(cmyk, false), (ProfileSummary{"none", "GRAY", "no profile", true, "srgb"}));
}

struct Case {
  const char* what;
  Bytes data;
  ProfileSummary want;
};

TEST(Profile, Summaries) {
  const Case cases[] = {
      {"v2 sRGB description under an unrelated keyword",
       iccp("ICC Profile", iccProfile("RGB ", descTag("sRGB IEC61966-2.1"))),
       {"icc", "RGB ", "sRGB IEC61966-2.1", true, "srgb"}},
      {"Adobe RGB is not sRGB",
       iccp("ICC Profile", iccProfile("RGB ", descTag("Adobe RGB (1998)"))),
       {"icc", "RGB ", "Adobe RGB (1998)", false, "RGB |adobe rgb (1998)"}},
      {"the keyword alone can say sRGB",
       iccp("s  Rgb", iccProfile("RGB ", descTag("Display"))),
       {"icc", "RGB ", "Display", true, "srgb"}},
      {"v4 mluc description, any language",
       iccp("icc", iccProfile("RGB ", mlucTag(u"Display P3", "deDE"))),
       {"icc", "RGB ", "Display P3", false, "RGB |display p3"}},
      {"mluc text beyond Latin-1",
       iccp("icc", iccProfile("RGB ", mlucTag(u"Écran ✓"))),
       {"icc", "RGB ", "Écran ✓", false, "RGB |écran ✓"}},
      {"CMYK",
       iccp("icc", iccProfile("CMYK", descTag("U.S. Web Coated (SWOP) v2"))),
       {"icc", "CMYK", "U.S. Web Coated (SWOP) v2", false, "CMYK|u.s. web coated (swop) v2"}},
      {"greyscale profile on colour art",
       iccp("icc", iccProfile("GRAY", descTag("Dot Gain 20%"))),
       {"icc", "GRAY", "Dot Gain 20%", false, "GRAY|dot gain 20%"}},
      {"Lab", iccp("icc", iccProfile("Lab ", descTag("Lab D50"))), {"icc", "Lab ", "Lab D50", false, "Lab |lab d50"}},
      {"trailing zeros and white space go",
       iccp("icc", iccProfile("RGB ", descTag(std::string_view("  Wide \0\0", 9)))),
       {"icc", "RGB ", "Wide", false, "RGB |wide"}},
      {"an empty description leaves the keyword",
       iccp("Camera RGB", iccProfile("RGB ", descTag("   "))),
       {"icc", "RGB ", "Camera RGB", false, "RGB |camera rgb"}},
      {"no description and no keyword",
       iccp("", iccProfile("RGB ", descTag(""))),
       {"icc", "RGB ", "unnamed profile", false, "RGB |unnamed profile"}},
      {"keyword bytes are Latin-1",
       iccp("Caf\xE9", iccProfile("RGB ", descTag(""))),
       {"icc", "RGB ", "Café", false, "RGB |café"}},
      {"does not inflate", Bytes{'P', 'r', 'o', 'f', 0, 0, 1, 2, 3, 4, 5}, {"icc", "????", "Prof", false, "????|prof"}},
      {"no zero after the keyword", Bytes{'A', 'B', 'C'}, {"icc", "????", "ABC", false, "????|abc"}},
      {"empty chunk data", Bytes{}, {"icc", "????", "unnamed profile", false, "????|unnamed profile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(summary(c.data), c.want);
  }
}

TEST(Profile, TruncatedProfilesKeepWhatWasRead) {
  const Bytes full = iccProfile("RGB ", descTag("Adobe RGB (1998)"));
  // Cut inside the header: nothing read, the keyword stands.
  EXPECT_EQ(summary(iccp("kw", Bytes(full.begin(), full.begin() + 10))).space, "????");
  // Header whole, tag table cut: the space only.
  auto headerOnly = summary(iccp("kw", Bytes(full.begin(), full.begin() + 140)));
  EXPECT_EQ(headerOnly.space, "RGB ");
  EXPECT_EQ(headerOnly.name, "kw");
  // A v2 description whose count runs past the end is cut at the end.
  Bytes longCount = iccProfile("RGB ", descTag("Adobe", 4000));
  EXPECT_EQ(summary(iccp("kw", longCount)).name, "Adobe");
  Bytes cut = Bytes(full.begin(), full.end() - 8);  // loses " (1998)" and the 0
  EXPECT_EQ(summary(iccp("kw", cut)).name, "Adobe RGB");
  // mluc text past the end: the keyword stands.
  Bytes v4 = iccProfile("RGB ", mlucTag(u"Display P3"));
  v4.resize(v4.size() - 4);
  EXPECT_EQ(summary(iccp("kw", v4)).name, "kw");
  // A tag table claiming more tags than fit is read while entries are whole.
  Bytes many = iccProfile("RGB ", descTag("Fine"));
  many[131] = 200;
  EXPECT_EQ(summary(iccp("kw", many)).name, "Fine");
}

TEST(Profile, ChecksWordTheProblems) {
  const auto cmyk = summary(iccp("icc", iccProfile("CMYK", descTag("Coated FOGRA39"))));
  const auto broken = summary(Bytes{'P', 0, 0, 9, 9});
  const auto adobe = summary(iccp("icc", iccProfile("RGB ", descTag("Adobe RGB (1998)"))));
  const auto adobeUpper = summary(iccp("icc", iccProfile("RGB ", descTag("ADOBE RGB (1998)"))));
  const NamedProfile one[] = {{"It", cmyk}};
  EXPECT_EQ(gangProfileProblems_(one),
            std::vector<std::string>{"It is tagged with a CMYK colour profile (Coated FOGRA39). Re-save it as RGB "
                                     "with the sRGB profile, then add it again."});
  const NamedProfile brokenOne[] = {{"x", broken}, {"y", std::nullopt}};
  EXPECT_EQ(gangProfileProblems_(brokenOne),
            std::vector<std::string>{"x is tagged with a non-RGB colour profile (P). Re-save it as RGB with the sRGB "
                                     "profile, then add it again."});
  const NamedProfile sameButCase[] = {{"a", adobe}, {"b", adobeUpper}};
  EXPECT_TRUE(gangProfileProblems_(sameButCase).empty());
  const NamedProfile mixed[] = {{"a", std::nullopt}, {"b", adobe}};
  EXPECT_EQ(gangProfileProblems_(mixed).size(), 1u);
}

Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Profile, RealProfilesFromTheSystem) {
  struct Real {
    const char* file;
    const char* space;
    const char* name;
    bool srgbLike;
  } reals[] = {
      {"sRGB.icc", "RGB ", "sRGB", true},
      {"compatibleWithAdobeRGB1998.icc", "RGB ", "Compatible with Adobe RGB (1998)", false},
      {"CineonLog_M.icc", "RGB ", "CineonLog M", false},
      {"Gray.icc", "GRAY", "Gray", false},
      {"ITULab.icc", "Lab ", "ITULab", false},
      {"LCMSXYZI.ICM", "XYZ ", "little cms Relative XYZ identity profile", false},
  };
  int found = 0;
  for (const Real& r : reals) {
    const std::string path = std::string("/usr/share/color/icc/") + r.file;
    const Bytes profile = readFile(path.c_str());
    if (profile.empty()) continue;
    ++found;
    SCOPED_TRACE(r.file);
    const auto s = summary(iccp("ICC Profile", profile));
    EXPECT_EQ(s.space, r.space);
    EXPECT_EQ(s.name, r.name);
    EXPECT_EQ(s.srgbLike, r.srgbLike);
  }
  if (found == 0) GTEST_SKIP() << "icc-profiles-free is not installed";
}

}  // namespace
}  // namespace korvu
