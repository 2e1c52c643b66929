// The cases of a checksum that sums more than one byte at a time: every start offset
// from 0 to 15, every length from 0 to 70 (below, at and past each multiple of the
// widths a fast sum strides by) and some large ones, over bytes that wrap the sum often,
// each against a sum taken a byte at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camsdk_test {

// Asserts that `sum` (bytes, n) gives the byte-at-a-time sum in every case.
template <class Sum>
void ExpectSumsAsBytes(Sum sum) {
  constexpr size_t kLargest = (1u << 20) + 77;
  std::vector<uint8_t> bytes(kLargest + 16);
  uint32_t state = 0x2545F491;
  for (uint8_t& b : bytes) {  // xorshift: every byte value, high ones as often as low
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<uint8_t>(state);
  }
  const auto reference = [&](size_t at, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + bytes[at + i]);
    return s;
  };
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (size_t n : {127u, 128u, 129u, 255u, 1000u, 4095u, 65536u + 13u}) lengths.push_back(n);
  lengths.push_back(kLargest);
  for (size_t at = 0; at < 16; ++at)
    for (size_t n : lengths)
      ASSERT_EQ(sum(bytes.data() + at, n), reference(at, n)) << "offset " << at << ", " << n << " bytes";
  // All 0xFF: every lane wraps on every stride.
  const std::vector<uint8_t> ones(1000, 0xFF);
  for (size_t n : {64u, 255u, 256u, 999u}) ASSERT_EQ(sum(ones.data(), n), static_cast<uint8_t>(0 - n));
}

}  // namespace camsdk_test
