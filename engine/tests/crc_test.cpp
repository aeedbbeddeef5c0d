/*
 * Checks gangCrc_ against three known values, then on 70000 generated bytes, where the checksum of
 * the whole must equal both that of the same bytes passed in pieces and the one from zlib.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string_view>
#include <vector>

#include "crc.h"

namespace {

std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Crc, KnownValues) {
  struct Case {
    std::string_view text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xcbf43926u},  // the standard check value
      {"IEND", 0xae426082u},       // the CRC every PNG ends with
  };
  for (const auto& c : cases) EXPECT_EQ(korvu::gangCrc_({bytes(c.text)}), c.crc) << c.text;
}

TEST(Crc, PiecesEqualTheWholeAndZlib) {
  std::vector<uint8_t> data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  const std::span<const uint8_t> all(data);
  const uint32_t whole = korvu::gangCrc_({all});
  // The pieces hold 3, 40000 and 29997 bytes, in order and without overlap.
  EXPECT_EQ(whole, korvu::gangCrc_({all.first(3), all.subspan(3, 40000), all.subspan(40003)}));
  EXPECT_EQ(whole, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
}

}  // namespace
