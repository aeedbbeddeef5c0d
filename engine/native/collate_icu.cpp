// Collation and case mapping with ICU. The two collators are built once and
// never changed afterwards; ICU's compare is const and safe from any thread.
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <memory>

#include "collate.h"

namespace korvu {
namespace {

std::unique_ptr<const icu::Collator> makeCollator(Strength strength) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("en"), status));
  if (U_FAILURE(status) || !c) return nullptr;
  c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  c->setStrength(strength == Strength::Base ? icu::Collator::PRIMARY : icu::Collator::TERTIARY);
  if (U_FAILURE(status)) return nullptr;
  return c;
}

const icu::Collator* collator(Strength strength) {
  static const std::unique_ptr<const icu::Collator> base = makeCollator(Strength::Base);
  static const std::unique_ptr<const icu::Collator> full = makeCollator(Strength::Full);
  return strength == Strength::Base ? base.get() : full.get();
}

}  // namespace

int collateCompare(std::string_view a, std::string_view b, Strength strength) {
  const icu::Collator* c = collator(strength);
  UErrorCode status = U_ZERO_ERROR;
  if (c) {
    const UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                              icu::StringPiece(b.data(), int32_t(b.size())), status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  }
  // Without ICU data the byte order still gives a stable, total order.
  return a < b ? -1 : a > b ? 1 : 0;
}

std::string lowerCase(std::string_view utf8) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace korvu
