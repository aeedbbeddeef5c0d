// Locale-aware text order and case mapping, the way the interface's own
// Intl.Collator and String.prototype.toLowerCase see them, so that native and
// WebAssembly builds sort and key names identically. Native: ICU
// (engine/native/collate_icu.cpp). WebAssembly: the page's Intl.Collator
// (engine/wasm). Both are pure: no state a caller can see changes.
#pragma once

#include <string>
#include <string_view>

namespace korvu {

// Used for customer order (Base) and filler id order (Full). The WebAssembly
// build answers with
//   new Intl.Collator("en", {numeric: true, sensitivity: "base"}).compare
//   new Intl.Collator("en", {numeric: true, sensitivity: "variant"}).compare
// and ICU natively with the "en" collator, numeric ordering on, at primary or
// tertiary strength: the same order.
enum class Strength {
  // Case and accents ignored ("acme" equals "Acme"): Intl sensitivity "base".
  Base,
  // Case and accents break ties: Intl sensitivity "variant" (the default order).
  Full,
};

// Compares two UTF-8 texts in the root ("en") order with runs of digits
// compared by their numeric value ("Shop 2" before "Shop 10"). Negative, 0 or
// positive as for strcmp. Malformed UTF-8 compares as U+FFFD.
int collateCompare(std::string_view a, std::string_view b, Strength strength);

// Lower case of a UTF-8 text by the locale-independent Unicode mapping, as
// String.prototype.toLowerCase gives it (profile keys are compared this way).
std::string lowerCase(std::string_view utf8);

}  // namespace korvu
