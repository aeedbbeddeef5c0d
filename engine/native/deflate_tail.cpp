// The block walk behind reopenDeflate. Each Huffman code becomes a small
// lookup table (rebuilt per block), and each symbol is decoded from a bit buffer refilled to at least
// 56 bits whenever it holds fewer than 48: a literal/length codeword, its
// extra bits, a distance codeword and its extra bits together take at most
// 15 + 5 + 15 + 13 = 48 bits.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "deflate_tail.h"

namespace korvu {

namespace {

static_assert(std::endian::native == std::endian::little, "the bit peek assumes a little-endian machine");

constexpr unsigned kMaxBits = 15;
constexpr unsigned kLitlenCodes = 288;  // 286 used; the fixed code lists 288
constexpr unsigned kDistCodes = 32;     // 30 used; the fixed code lists 32
constexpr unsigned kLitlenBits = 10;    // first-level table widths
constexpr unsigned kDistBits = 8;

constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A decoding table for one Huffman code: indexed by the next `bits` bits,
// an entry is symbol | codeword length << 9, 0 where no codeword matches (an
// incomplete code), or kLong where the codeword is longer than `bits`. The
// table stays small enough for the first-level cache; the rare long
// codewords are decoded the canonical way, one bit at a time.
constexpr uint16_t kLong = 0xffff;

struct Table {
  std::vector<uint16_t> entries;
  unsigned bits = 0;
  uint64_t mask = 0;
  std::array<uint16_t, kMaxBits + 1> count{};   // codewords of each length
  std::array<uint16_t, kLitlenCodes> sorted{};  // symbols by codeword length, then value
};

// Builds the table of a canonical Huffman code from its codeword lengths,
// with at most 2^maxBits entries. False for an over-subscribed code;
// incomplete codes are allowed (a distance code may have one codeword, or
// none) and fail only when an unmatched codeword turns up.
bool build(const uint8_t* lengths, unsigned n, unsigned maxBits, Table& t) {
  t.count.fill(0);
  for (unsigned s = 0; s < n; ++s) ++t.count[lengths[s]];
  t.count[0] = 0;
  int left = 1;
  unsigned longest = 0;
  for (unsigned len = 1; len <= kMaxBits; ++len) {
    left = left * 2 - int(t.count[len]);
    if (left < 0) return false;
    if (t.count[len]) longest = len;
  }
  std::array<unsigned, kMaxBits + 2> next{};
  std::array<unsigned, kMaxBits + 2> slot{};
  unsigned code = 0;
  for (unsigned len = 1; len <= kMaxBits; ++len) {
    code = (code + t.count[len - 1]) << 1;
    next[len] = code;
    slot[len + 1] = slot[len] + t.count[len];
  }
  t.bits = std::min(longest, maxBits);
  t.mask = (uint64_t(1) << t.bits) - 1;
  t.entries.assign(size_t(1) << t.bits, 0);
  for (unsigned s = 0; s < n; ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    t.sorted[slot[len]++] = uint16_t(s);
    // Codewords are packed first bit first: the table index is the codeword reversed.
    const unsigned c = next[len]++;
    unsigned r = 0;
    for (unsigned i = 0; i < len; ++i) r |= ((c >> i) & 1u) << (len - 1 - i);
    if (len > t.bits) {
      t.entries[r & t.mask] = kLong;
      continue;
    }
    for (size_t i = r; i < t.entries.size(); i += size_t(1) << len) t.entries[i] = uint16_t(s | len << 9);
  }
  return true;
}

// The entry for a codeword longer than the table, read from `bits` one bit
// at a time against the code's canonical order; 0 when none matches.
uint16_t decodeLong(const Table& t, uint64_t bits) {
  int code = 0, first = 0, index = 0;
  for (unsigned len = 1; len <= kMaxBits; ++len) {
    code |= int(bits & 1);
    bits >>= 1;
    const int count = t.count[len];
    if (code - first < count) return uint16_t(t.sorted[size_t(index + code - first)] | len << 9);
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return 0;
}

class Walker {
 public:
  explicit Walker(std::span<const uint8_t> s) : data_(s.data()), size_(s.size()), total_(s.size() * 8) {}

  std::optional<DeflateTail> run() {
    while (true) {
      const size_t header = bit_;
      if (bit_ + 3 > total_) return std::nullopt;
      const uint64_t h = peek();
      bit_ += 3;
      const bool last = h & 1;
      bool ok = false;
      switch ((h >> 1) & 3) {
        case 0:
          ok = stored();
          break;
        case 1:
          ok = fixedCodes() && symbols();
          break;
        case 2:
          ok = dynamicCodes() && symbols();
          break;
        default:
          return std::nullopt;
      }
      if (!ok || bit_ > total_) return std::nullopt;
      if (last) return DeflateTail{header, bit_};
    }
  }

 private:
  // The next 57 or more bits, zeros past the end.
  uint64_t peek() const {
    const size_t byte = bit_ >> 3;
    uint64_t v = 0;
    if (byte + 8 <= size_) {
      std::memcpy(&v, data_ + byte, 8);
    } else if (byte < size_) {
      std::memcpy(&v, data_ + byte, size_ - byte);
    }
    return v >> (bit_ & 7);
  }

  uint64_t take(unsigned n) {
    const uint64_t v = peek() & ((uint64_t(1) << n) - 1);
    bit_ += n;
    return v;
  }

  bool stored() {
    bit_ = (bit_ + 7) & ~size_t(7);
    if (bit_ + 32 > total_) return false;
    const auto len = unsigned(take(16));
    const auto nlen = unsigned(take(16));
    if ((len ^ 0xffffu) != nlen) return false;
    bit_ += size_t(len) * 8;
    return true;
  }

  bool fixedCodes() {
    std::array<uint8_t, kLitlenCodes> lit{};
    for (unsigned s = 0; s < kLitlenCodes; ++s) lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    std::array<uint8_t, kDistCodes> dist{};
    dist.fill(5);
    return build(lit.data(), kLitlenCodes, kLitlenBits, lit_) && build(dist.data(), kDistCodes, kDistBits, dist_);
  }

  bool dynamicCodes() {
    if (bit_ + 14 > total_) return false;
    const unsigned nlit = unsigned(take(5)) + 257;
    const unsigned ndist = unsigned(take(5)) + 1;
    const unsigned nclen = unsigned(take(4)) + 4;
    if (nlit > 286 || ndist > 30) return false;
    std::array<uint8_t, 19> clen{};
    for (unsigned i = 0; i < nclen; ++i) clen[kCodeLengthOrder[i]] = uint8_t(take(3));
    if (!build(clen.data(), 19, 7, clens_)) return false;
    std::array<uint8_t, 286 + 30> lengths{};
    unsigned n = 0;
    while (n < nlit + ndist) {
      if (bit_ > total_) return false;
      const uint16_t e = clens_.entries[peek() & clens_.mask];
      if (e == 0) return false;
      bit_ += e >> 9;
      const unsigned sym = e & 511;
      if (sym < 16) {
        lengths[n++] = uint8_t(sym);
        continue;
      }
      unsigned repeat = 0;
      uint8_t value = 0;
      if (sym == 16) {
        if (n == 0) return false;
        value = lengths[n - 1];
        repeat = 3 + unsigned(take(2));
      } else if (sym == 17) {
        repeat = 3 + unsigned(take(3));
      } else {
        repeat = 11 + unsigned(take(7));
      }
      if (n + repeat > nlit + ndist) return false;
      std::memset(&lengths[n], value, repeat);
      n += repeat;
    }
    if (lengths[256] == 0) return false;  // a block must be able to end
    return build(lengths.data(), nlit, kLitlenBits, lit_) && build(lengths.data() + nlit, ndist, kDistBits, dist_);
  }

  // Steps over the block's symbols up to and including its end-of-block
  // code. A bit buffer of 56 or more bits is kept here rather than peeking
  // at bit_ for each symbol, which keeps the loop's dependency chain short.
  bool symbols() {
    const uint16_t* lit = lit_.entries.data();
    const uint16_t* dist = dist_.entries.data();
    const uint64_t litMask = lit_.mask, distMask = dist_.mask;
    size_t byte = bit_ >> 3;
    uint64_t bits = 0;
    unsigned have = 0;
    const auto refill = [&] {
      if (byte + 8 <= size_) {
        uint64_t w;
        std::memcpy(&w, data_ + byte, 8);
        bits |= w << have;
        byte += (63 - have) >> 3;
        have |= 56;
      } else {
        for (; have <= 56; have += 8, ++byte) bits |= uint64_t(byte < size_ ? data_[byte] : 0) << have;
      }
    };
    refill();
    bits >>= bit_ & 7;
    have -= bit_ & 7;
    while (true) {
      if (have < 48) {
        if (byte * 8 - have > total_) return false;  // ran past the end
        refill();
      }
      uint16_t e = lit[bits & litMask];
      if (e == kLong) e = decodeLong(lit_, bits);
      if (e == 0) return false;
      const unsigned used = e >> 9, sym = e & 511;
      bits >>= used;
      have -= used;
      if (sym < 256) continue;
      if (sym == 256) break;
      if (sym > 285) return false;
      const unsigned lenExtra = kLengthExtra[sym - 257];
      bits >>= lenExtra;
      uint16_t d = dist[bits & distMask];
      if (d == kLong) d = decodeLong(dist_, bits);
      if (d == 0 || (d & 511) >= 30) return false;
      const unsigned distUsed = (d >> 9) + kDistExtra[d & 511];
      bits >>= distUsed;
      have -= lenExtra + distUsed;
    }
    bit_ = byte * 8 - have;
    return bit_ <= total_;
  }

  const uint8_t* data_;
  size_t size_;
  size_t total_;
  size_t bit_ = 0;
  Table lit_, dist_, clens_;
};

}  // namespace

std::optional<DeflateTail> findDeflateTail(std::span<const uint8_t> stream) { return Walker(stream).run(); }

std::optional<size_t> reopenDeflate(std::span<uint8_t> buffer, size_t size) {
  if (size > buffer.size()) return std::nullopt;
  const auto tail = findDeflateTail(buffer.first(size));
  if (!tail) return std::nullopt;
  // The empty stored block: a 3-bit header of zeros at endBit (not final,
  // type stored), zero padding to the byte, then LEN 0 and NLEN 0xFFFF.
  const size_t end = tail->endBit;
  const size_t padded = (end + 3 + 7) / 8;
  if (padded + 4 > buffer.size()) return std::nullopt;
  buffer[tail->lastHeaderBit >> 3] &= uint8_t(~(1u << (tail->lastHeaderBit & 7)));
  if (end & 7) buffer[end >> 3] &= uint8_t((1u << (end & 7)) - 1);
  for (size_t i = (end + 7) / 8; i < padded; ++i) buffer[i] = 0;
  const uint8_t marker[4] = {0x00, 0x00, 0xff, 0xff};
  std::memcpy(&buffer[padded], marker, 4);
  return padded + 4;
}

}  // namespace korvu
