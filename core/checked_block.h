// Checked blocks: the 8-bit additive checksum, the short block with a one-byte length
// prefix, and the sealing of a write's data phase.
//
//   ShortBlock:  L | L payload bytes | SumBytes(bytes 0 .. L)
//
// Fixed-size blocks (data groups 1 and 4) put the checksum in their last byte instead;
// the bytes between are zero, so the sum is the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camsdk {

class ByteReader;
class ByteWriter;

// Sum of the bytes modulo 256; no seed, no final inversion. Empty ranges sum to 0.
uint8_t SumBytes(const uint8_t* data, size_t count);

// Stores the sum of the n data-phase bytes at `offset` in the last of them. Every writer
// hands over a block whose last byte is 0, so this is the checksum of the bytes before it.
// With n = 0 nothing is sealed.
void SealDataPhase(ByteWriter& command, uint64_t offset, uint64_t n);

// Verifies the ShortBlock at the start of `data`: with L = byte 0, byte L + 1 must equal
// the sum of bytes 0 .. L. Returns false on a mismatch; raises E_CAM_MALFORMED when
// byte L + 1 lies past the end of `data`.
bool VerifyShortBlock(const ByteReader& data);

}  // namespace camsdk
