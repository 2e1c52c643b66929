// The file listing's answer, FileInfoBlock (little-endian, offsets from its byte 0):
//
//   0 unused (8)   8 k, signed (4)   12 unused (4)   16 offset of entry i (8 each, k of them)
//
//   entry (32 bytes, at its offset):
//   0 type tag, NUL-terminated, at most 3 characters (4)   4 value32 (4)   8 value64 (8)
//   16 offset of the name text, 0 for none (8)   24 offset of the second text (8)
//
// Texts are NUL-terminated bytes at their offsets. A 128-byte text field takes a text only
// when its NUL lies within the text's first 128 bytes.
#pragma once

#include <cstdint>

#include "camsdk.h"
#include "core/single_exit.h"

namespace camsdk {

// Decodes the first min(k, capacity) entries of `block` into files[i] and, for "MOV"
// entries, movies[i] (none when movies is null), and returns k as sent. Everything that
// filling reads is checked first: anything outside `block` raises E_CAM_MALFORMED before
// a single record is written.
int32_t DecodeFileInfoBlock(const ByteReader& block, FileInfoRecord* files, int32_t capacity,
                            MovieInfoRecord* movies);

}  // namespace camsdk
