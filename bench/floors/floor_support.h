// What both kinds of floor share: the export mark, the device call, the task allocator,
// little-endian values, the 8-bit sum and the tag types' element sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "camsdk.h"
#include "floors.h"

#if defined(_WIN32)
#define FLOOR_EXPORT extern "C"  // exported by the module definition file, as the SDK
#else
#define FLOOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace camsdk_floors {

inline constexpr uint32_t kCommandHeader = CAM_COMMAND_HEADER_SIZE;
inline constexpr uint32_t kResponseHeader = CAM_RESPONSE_HEADER_SIZE;

// The one device call, as the SDK makes it: the escape, the fifth slot of the table.
inline HRESULT CallDevice(CamSession* s, uint8_t* in, uint32_t inSize, uint8_t* out,
                          uint32_t outSize, uint32_t* actual) {
  auto* device = static_cast<CamEscapeDevice*>(s->device);
  return device->lpVtbl->Escape(device, 0x100, in, inSize, out, outSize, actual);
}

// The task allocator, as the SDK calls it: never a zero-byte request off Windows.
#if defined(_WIN32)
inline void* TaskAlloc(size_t size) { return CoTaskMemAlloc(size); }
inline void TaskFree(void* block) { CoTaskMemFree(block); }
#else
inline void* TaskAlloc(size_t size) { return std::malloc(size != 0 ? size : 1); }
inline void TaskFree(void* block) { std::free(block); }
#endif

// Little-endian values, byte by byte (which compiles to plain moves whatever the
// fortification level).
template <class T>
T Get(const uint8_t* at) {
  uint64_t value = 0;
  for (size_t i = sizeof(T); i-- > 0;) value = value << 8 | at[i];
  return static_cast<T>(value);
}
template <class T>
void Put(uint8_t* at, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
}

// The sum as the documentation states it: a byte at a time, modulo 256.
inline uint8_t Sum(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// The 8-bit sum as fast as plain code makes it, for the physical floors: 64 running
// sums, one per byte of a 64-byte stride, which the compiler keeps in vector registers
// (no addition waits for the one before), folded at the end; below four strides, where
// folding the lanes costs more than it saves, one running sum. Out of line: inlined into a
// larger function the compiler may leave the short loop unvectorised.
[[gnu::noinline]] inline uint8_t FastSum(const uint8_t* bytes, size_t n) {
  if (n < 256) return Sum(bytes, n);
  uint8_t lanes[64] = {};
  size_t at = 0;
  for (; n - at >= 64; at += 64)
    for (size_t k = 0; k < 64; ++k) lanes[k] = static_cast<uint8_t>(lanes[k] + bytes[at + k]);
  uint8_t sum = Sum(bytes + at, n - at);
  for (uint8_t lane : lanes) sum = static_cast<uint8_t>(sum + lane);
  return sum;
}

// Bytes per element of each tag type, 0 to 12.
inline constexpr uint8_t kTypeSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// The settings groups' field sizes, mask bit 0 first; 0 ends a table.
inline constexpr uint8_t kGrp1Sizes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1};
inline constexpr uint8_t kGrp2Sizes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
inline constexpr uint8_t kGrp4Sizes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 1, 1};

// The file listing's layout: k, the offset table, and an entry's pieces.
inline constexpr uint32_t kListingCountAt = 8, kListingTableAt = 16;
inline constexpr uint32_t kEntryValue32At = 4, kEntryValue64At = 8, kEntryNameAt = 16,
                          kEntrySecondAt = 24;
inline constexpr size_t kTextField = 128;

}  // namespace camsdk_floors
