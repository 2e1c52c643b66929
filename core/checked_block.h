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
#include <span>

#include "core/single_exit.h"

namespace camsdk {

// Sum of the bytes modulo 256; no seed, no final inversion. Empty ranges sum to 0.
uint8_t SumBytes(const uint8_t* data, size_t count);
// The same over bytes a reader handed out (ByteReader::Bytes, checked there).
inline uint8_t SumBytes(std::span<const uint8_t> bytes) { return SumBytes(bytes.data(), bytes.size()); }

// Copies a write's data phase to `offset` of the command and seals it: its last byte
// receives the sum of all its bytes as copied. Every writer hands over a block whose last
// byte is 0, so this is the checksum of the bytes before it. An empty data phase is
// neither copied nor sealed. The sum is taken over the bytes handed over, equal to those
// copied, so that the fresh copy is not read straight back.
void WriteDataPhase(ByteWriter& command, uint64_t offset, const ByteReader& data);

// Verifies the ShortBlock at the start of `data`: with L = byte 0, byte L + 1 must equal
// the sum of bytes 0 .. L. Returns false on a mismatch; raises E_CAM_MALFORMED when
// byte L + 1 lies past the end of `data`.
bool VerifyShortBlock(const ByteReader& data);

}  // namespace camsdk
