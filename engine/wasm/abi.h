// The one marshalling layer between the page and the engine. A call carries
// its arguments as a JSON array plus a table of byte arrays; inside the JSON a
// byte array is the object {"$b": index} (with "t": "u16" for 16-bit samples).
// The reply is either a failure text or a JSON value with its own table of
// byte arrays, owned by the module until the page frees the reply.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace korvu::wasm {

using Json = nlohmann::json;

struct Call {
  Json args;                              // always an array
  std::vector<std::span<uint8_t>> in;     // byte arrays the page passed (page-owned)
  std::vector<std::vector<uint8_t>> out;  // byte arrays of the reply
  std::vector<uint32_t> changed;          // input arrays changed in place, copied back by the page

  // Argument i, or null when the page passed fewer.
  const Json& arg(size_t i) const;
  // The input byte array a {"$b": i} reference names; empty for null or a bad reference.
  std::span<uint8_t> bytes(const Json& ref) const;
  bool hasBytes(const Json& ref) const;
  // Moves a byte array into the reply and returns its reference.
  Json give(std::vector<uint8_t> bytes, bool u16 = false);
  // Marks the input array a reference names as changed in place.
  void touch(const Json& ref);
  // Frees the input array a reference names now, before the call ends (its
  // bytes were copied and are no longer needed); the page then skips it.
  void release(const Json& ref);

  uint32_t* table = nullptr;  // the page's (pointer, length) pairs

  // The reply already written as JSON text; when set it stands for the value
  // the handler returns. For large replies whose JSON tree costs more than
  // the work that made them.
  std::optional<std::string> written;
};

using Handler = Result<Json> (*)(Call&);

struct Entry {
  std::string_view name;
  Handler run;
};

// Every operation the page can call, one table per concept (calls_*.cpp).
std::span<const Entry> imageCalls();
std::span<const Entry> inspectCalls();
std::span<const Entry> planCalls();
std::span<const Entry> checkCalls();
std::span<const Entry> buildCalls();

// Reading plain fields the way the page's records hold them.
double num(const Json& j, std::string_view key, double fallback);
bool flag(const Json& j, std::string_view key, bool fallback);
std::string text(const Json& j, std::string_view key, std::string fallback = {});
bool has(const Json& j, std::string_view key);  // present and not null
// A JSON value as text: strings as they are, null and absent as empty text.
std::string str(const Json& v);

// The named argument object of a call, key by key from its positions; absent
// and null arguments are left out so the engine's defaults apply.
Json named(const Call& c, std::initializer_list<const char*> keys);
// The same, moving the arguments out of the call instead of copying them:
// for a handler that reads them only through the named object.
Json takeNamed(Call& c, std::initializer_list<const char*> keys);

}  // namespace korvu::wasm
