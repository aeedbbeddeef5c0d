// korvu_call: parse, dispatch, and hand the reply back. The reply's header is
// plain 32-bit words the page reads straight from memory.
#include "abi.h"

#include <cstdlib>
#include <memory>

// Exports the function from the WebAssembly module under exactly this name, with C linkage so that
// the name is not mangled.
#define KORVU_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace korvu::wasm {

// A missing argument reads as null, so handlers can treat trailing arguments as optional without
// checking the count.
const Json& Call::arg(size_t i) const {
  static const Json none;  // immutable: a shared null
  return args.is_array() && i < args.size() ? args[i] : none;
}

bool Call::hasBytes(const Json& ref) const {
  if (!ref.is_object()) return false;
  auto it = ref.find("$b");
  // The index is compared as 64 bits before anything narrows it to size_t, which has 32 bits here:
  // 4294967296 would otherwise become 0. Negative and fractional numbers are refused by the type
  // test.
  return it != ref.end() && it->is_number_unsigned() && it->get<uint64_t>() < in.size();
}

// The span is a view of the page's memory, not a copy. A bad reference gives the same empty span
// as an empty array.
std::span<uint8_t> Call::bytes(const Json& ref) const {
  return hasBytes(ref) ? in[ref["$b"].get<size_t>()] : std::span<uint8_t>{};
}

// The number in the returned reference counts the reply's arrays, not the incoming ones that
// bytes() reads.
Json Call::give(std::vector<uint8_t> bytes, bool u16) {
  out.push_back(std::move(bytes));
  Json ref = {{"$b", out.size() - 1}};
  if (u16) ref["t"] = "u16";
  return ref;
}

void Call::touch(const Json& ref) {
  if (hasBytes(ref)) changed.push_back(ref["$b"].get<uint32_t>());
}

void Call::release(const Json& ref) {
  if (!hasBytes(ref) || !table) return;
  const size_t i = ref["$b"].get<size_t>();
  // A zeroed pair has been released already, so a second call does not free the memory twice.
  // Clearing both the span and the pair makes later reads see nothing and tells the page that the
  // array is gone.
  if (table[2 * i] == 0) return;
  std::free(in[i].data());
  in[i] = {};
  table[2 * i] = 0;
  table[2 * i + 1] = 0;
}

bool has(const Json& j, std::string_view key) {
  if (!j.is_object()) return false;
  auto it = j.find(key);
  return it != j.end() && !it->is_null();
}

// A value of the wrong type counts as missing and gives the fallback, as in flag and text below.
double num(const Json& j, std::string_view key, double fallback) {
  if (!j.is_object()) return fallback;
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

bool flag(const Json& j, std::string_view key, bool fallback) {
  if (!j.is_object()) return fallback;
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string text(const Json& j, std::string_view key, std::string fallback) {
  if (!j.is_object()) return fallback;
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::string str(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

Json named(const Call& c, std::initializer_list<const char*> keys) {
  Json j = Json::object();
  size_t i = 0;
  for (const char* k : keys) {
    // Nulls are left out but still use up their position: keys a, b, c with arguments 1, null, 3
    // give a = 1 and c = 3.
    if (!c.arg(i).is_null()) j[k] = c.arg(i);
    ++i;
  }
  return j;
}

// Like named, but moves the values out to avoid copying large ones. The arguments taken are null
// afterwards.
Json takeNamed(Call& c, std::initializer_list<const char*> keys) {
  Json j = Json::object();
  size_t i = 0;
  for (const char* k : keys) {
    if (c.args.is_array() && i < c.args.size() && !c.args[i].is_null()) j[k] = std::move(c.args[i]);
    ++i;
  }
  return j;
}

namespace {

struct Blob {
  uint32_t ptr, len;
};

// Layout read by ui/src/engine/api.ts: ok, text pointer, text length, blob
// count, blob table pointer, changed count, changed table pointer, and the
// reply that owns it all (for korvu_reply_free).
struct ReplyHeader {
  uint32_t ok, text, textLen, blobs, blobTable, changed, changedTable, owner;
};

// The header holds addresses into the other members, so they must not change once it is filled,
// and the object must stay where it is.
struct Reply {
  ReplyHeader head{};
  std::string text;
  std::vector<std::vector<uint8_t>> out;
  std::vector<Blob> table;
  std::vector<uint32_t> changed;
};

// Returns the first match in table order, or null for an unknown name.
Handler find(std::string_view name) {
  for (auto table : {imageCalls(), inspectCalls(), planCalls(), checkCalls(), buildCalls()})
    for (const Entry& e : table)
      if (e.name == name) return e.run;
  return nullptr;
}

uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace
}  // namespace korvu::wasm

using namespace korvu::wasm;

// name: the operation; json: the arguments array; blobs: `count` pairs of
// (pointer, length) naming the page's byte arrays in this memory, allocated
// with korvu_alloc. A pair the call zeroes was freed here (Call::release).
KORVU_EXPORT(korvu_call)
ReplyHeader* korvu_call(const char* name, uint32_t nameLen, const char* json, uint32_t jsonLen, uint32_t* blobs,
                        uint32_t count) {
  auto reply = std::make_unique<Reply>();
  Call call;
  // Bad JSON comes back as a discarded value instead of an exception, and is answered below as
  // malformed arguments.
  call.args = Json::parse(std::string_view(json, jsonLen), nullptr, /*allow_exceptions=*/false);
  call.table = blobs;
  for (uint32_t i = 0; i < count; ++i)
    call.in.emplace_back(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(blobs[2 * i])), blobs[2 * i + 1]);

  Handler run = find(std::string_view(name, nameLen));
  if (!run) {
    reply->text = "unknown engine operation " + std::string(name, nameLen);
  } else if (call.args.is_discarded() || !call.args.is_array()) {
    reply->text = "malformed arguments for " + std::string(name, nameLen);
  } else {
    korvu::Result<Json> r = run(call);
    if (r.ok()) {
      reply->head.ok = 1;
      // A handler may supply finished text, which then replaces the JSON result. Invalid UTF-8 in
      // a dumped string is replaced, where the default would throw.
      reply->text = call.written ? std::move(*call.written) : r->dump(-1, ' ', false, Json::error_handler_t::replace);
      reply->out = std::move(call.out);
      reply->changed = std::move(call.changed);
    } else {
      // Output arrays and change marks are dropped on failure, but pairs already zeroed by release
      // stay zeroed.
      reply->text = r.error();
    }
  }
  // Addresses are taken only after the text and arrays have reached their final place; a short
  // string keeps its characters inside the Reply itself.
  for (auto& b : reply->out) reply->table.push_back({addr(b.data()), static_cast<uint32_t>(b.size())});
  reply->head.text = addr(reply->text.data());
  reply->head.textLen = static_cast<uint32_t>(reply->text.size());
  reply->head.blobs = static_cast<uint32_t>(reply->table.size());
  reply->head.blobTable = addr(reply->table.data());
  reply->head.changed = static_cast<uint32_t>(reply->changed.size());
  reply->head.changedTable = addr(reply->changed.data());
  reply->head.owner = addr(reply.get());
  // Ownership passes to the page, which must hand the header to korvu_reply_free when it has read
  // everything.
  return &reply.release()->head;
}

KORVU_EXPORT(korvu_reply_free) void korvu_reply_free(ReplyHeader* head) {
  // Deleting through the owner frees the text, arrays and tables together, so no address from the
  // header may be used afterwards.
  if (head) delete reinterpret_cast<Reply*>(static_cast<uintptr_t>(head->owner));
}
