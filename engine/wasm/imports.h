// Functions the page provides to engine.wasm (module "env"), implemented in
// ui/src/engine/module.ts. Each runs synchronously in the page or the worker;
// none keeps a pointer into the module's memory after it returns.
#pragma once

#include <cstdint>

#define KORVU_IMPORT(name) extern "C" __attribute__((import_module("env"), import_name(#name)))

// Inflates a zlib stream with fflate. With `cap` > 0 the output goes straight
// into out[0..cap) and the page stops as soon as cap bytes are out (what the
// stream holds beyond them is neither inflated nor checked, so the work is
// bounded by cap); it returns the count, less than cap only when the stream
// ended first. With `cap` 0 the page inflates the whole stream, keeps the
// output and returns its length; korvu_inflate_take then copies it into
// `out`. Returns -1 when the input is not a valid zlib stream, -2 when it ends
// before the stream does, -3 when the page runs out of memory.
KORVU_IMPORT(korvu_inflate) int32_t korvu_inflate(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t cap);
KORVU_IMPORT(korvu_inflate_take) void korvu_inflate_take(uint8_t* out, uint32_t len);

// A piecewise fflate deflater. Output produced by a push is handed back
// through the export korvu_sink(sinkCtx, ptr, len) before the push returns.
KORVU_IMPORT(korvu_deflate_open) uint32_t korvu_deflate_open(int32_t level);
KORVU_IMPORT(korvu_deflate_push)
void korvu_deflate_push(uint32_t handle, const uint8_t* in, uint32_t len, int32_t final, const void* sinkCtx);
KORVU_IMPORT(korvu_deflate_close) void korvu_deflate_close(uint32_t handle);

// Intl.Collator with numeric ordering; strength 1 primary, 2 secondary,
// 3 tertiary. Returns <0, 0 or >0.
KORVU_IMPORT(korvu_collate)
int32_t korvu_collate(int32_t strength, const char* a, uint32_t aLen, const char* b, uint32_t bLen);

// String mapping: kind 1 is NFD, kind 2 the Unicode upper-case mapping, kind
// 3 the lower-case one (both locale-independent). The
// page writes the UTF-8 result into memory it gets from korvu_alloc, stores
// its address in *out and returns its length; the caller frees it.
KORVU_IMPORT(korvu_textmap) uint32_t korvu_textmap(int32_t kind, const char* in, uint32_t len, char** out);

// Progress text of a running build (UTF-8).
KORVU_IMPORT(korvu_step) void korvu_step(const char* text, uint32_t len);

// Bytes of output stream `stream` (a written sheet PNG), handed out as they
// are produced so the module never holds a whole sheet.
KORVU_IMPORT(korvu_emit) void korvu_emit(uint32_t stream, const uint8_t* bytes, uint32_t len);
