// The vendor operations: code, direction and buffer pair of each. The three reads whose
// answers carry a count of entries use the long pair; everything else the short pair.
#pragma once

#include <cstdint>

namespace camsdk {

enum class Direction : uint8_t { kRead, kWrite };
enum class Pair : uint8_t { kShort, kLong };

struct Operation {
  uint16_t opCode;
  Direction direction;
  Pair pair;
};

inline constexpr Operation kGetCamDataGrp1{0x9012, Direction::kRead, Pair::kShort};
inline constexpr Operation kSetCamDataGrp1{0x9016, Direction::kWrite, Pair::kShort};
inline constexpr Operation kSetCamDataGrp2{0x9017, Direction::kWrite, Pair::kShort};
inline constexpr Operation kSetCamClockAdj{0x9019, Direction::kWrite, Pair::kShort};
inline constexpr Operation kSnapCommand{0x901B, Direction::kWrite, Pair::kShort};
inline constexpr Operation kSetCamDataGrp4{0x9024, Direction::kWrite, Pair::kShort};
inline constexpr Operation kSetCamDataGroupFocus{0x9032, Direction::kWrite, Pair::kShort};
inline constexpr Operation kGetCamDataGroupMovie{0x9033, Direction::kRead, Pair::kLong};
inline constexpr Operation kConfigAPI{0x9035, Direction::kRead, Pair::kLong};
inline constexpr Operation kGetMovieFileInfo{0x9036, Direction::kRead, Pair::kLong};

}  // namespace camsdk
