// A USB string descriptor (UTF-16LE after its two-byte head) as camusb.h's strings hold
// it: ASCII as the device sends it, every other character one '?' (a surrogate pair is
// one character), NUL-terminated and cut to the room.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camusb {

// Writes the string of the `n` bytes of `descriptor` into `into` (room bytes, room > 0).
void StringOfDescriptor(const uint8_t* descriptor, size_t n, char* into, size_t room);

}  // namespace camusb
