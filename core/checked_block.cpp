#include "core/checked_block.h"

#include <cstring>
#include <utility>

namespace camsdk {

namespace {

constexpr size_t kStride = 64;

// Adds byte k of the stride to lane k, for every k, written out (no loop): the lanes are
// independent, so the compiler keeps them in vector registers and adds a stride with a
// few vector additions; and an instrumented build (sanitizers, fuzzing) checks one copy
// of the stride instead of tracing a loop's test and an address for every byte.
template <size_t... k>
[[gnu::always_inline]] inline void AddStride(uint8_t (&lanes)[kStride], const uint8_t* stride,
                                             std::index_sequence<k...>) {
  uint8_t bytes[kStride];
  std::memcpy(bytes, stride, kStride);
  ((lanes[k] = static_cast<uint8_t>(lanes[k] + bytes[k])), ...);
}

// The sum of the whole strides at `data`: 64 lanes, one per byte of a stride, that do not
// wait for each other, folded at the end.
uint8_t SumStrides(const uint8_t* data, size_t strides) {
  uint8_t lanes[kStride] = {};
  for (size_t i = 0; i < strides; ++i)
    AddStride(lanes, data + i * kStride, std::make_index_sequence<kStride>());
  uint8_t sum = 0;
  for (uint8_t lane : lanes) sum = static_cast<uint8_t>(sum + lane);
  return sum;
}

// One running sum, which the compiler vectorises with a single accumulator.
uint8_t SumRun(const uint8_t* data, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

}  // namespace

// 8-bit sums wrap exactly as the sum modulo 256 does. One running sum makes every
// addition wait for the one before, so a long range goes through the lanes of whole
// 64-byte strides, and only the tail through one sum. Below four strides (every block of
// a short pair) folding the lanes costs more than it saves.
uint8_t SumBytes(const uint8_t* data, size_t count) {
  if (count < 4 * kStride) return SumRun(data, count);
  const size_t strides = count / kStride;
  return static_cast<uint8_t>(SumStrides(data, strides) +
                              SumRun(data + strides * kStride, count % kStride));
}

void WriteDataPhase(ByteWriter& command, uint64_t offset, const ByteReader& data) {
  const uint64_t n = data.size();
  if (n == 0) return;
  command.Copy(offset, data, 0, n);
  command.U8(offset + n - 1, SumBytes(data.Bytes(0, n)));
}

bool VerifyShortBlock(const ByteReader& data) {
  const uint8_t length = data.U8(0);
  const uint8_t checksum = data.U8(length + 1u);
  return checksum == SumBytes(data.Bytes(0, length + 1u));
}

}  // namespace camsdk
