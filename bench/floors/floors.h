// The floors every benchmark case is measured against, in a shared library of their own
// (camsdk_floors) built with the SDK's flags and called, like the SDK, through a pointer
// found by name at run time:
//
//   physical  what the operation forces on any implementation, checking nothing: the
//             session's bookkeeping, both buffers of the pair zeroed at their recorded
//             sizes, the command header, a write's data phase placed, the device called
//             once; the focus write's block allocated, encoded from the caller's entries
//             and summed; a checksum read back verified; each text's NUL found
//             within its 128 bytes; the bytes that must land in the caller's records
//             copied from where the benchmark knows they lie, and the allocations the
//             caller receives made.
//   naive     the operation written straight from its documentation, from the same
//             arguments the SDK's function gets: the command header, the encoding, the
//             checksums, the offset table, each text's NUL, every record and bookkeeping
//             member. It checks nothing: no argument, no bound, no length the camera sent.
//             The benchmark checks that it leaves the same bytes as the SDK before timing.
#pragma once

#include <cstdint>

#include "camsdk.h"

namespace camsdk_bench {

// Where one entry of a tag-list answer lies in the read data.
struct TagPlan {
  uint32_t entryAt;  // the wire entry: tag, type, count, as TagEntry lays them out
  uint32_t valueAt;  // the value's bytes
  uint32_t valueSize;
};

// Where one file of a listing lies in the read data.
struct TextAt {
  uint32_t at;
  uint32_t size;  // with its NUL
};
struct FilePlan {
  uint32_t entryAt;  // type tag, value32, value64 at +0, +4, +8
  TextAt tag, name, second;
  bool movie;
};

}  // namespace camsdk_bench

extern "C" {

// Physical floors.
typedef void (*PFN_floor_exchange)(CamSession* session, uint16_t opCode, int read, int longPair,
                                   const uint32_t* parameter, const uint8_t* dataPhase,
                                   uint32_t n);
typedef HRESULT (*PFN_floor_grp1)(CamSession* session, CamDataGrp1* group, uint32_t recordAt);
typedef void (*PFN_floor_focus)(CamSession* session, const TagEntryList* list);
typedef HRESULT (*PFN_floor_tag_list)(CamSession* session, uint16_t opCode,
                                      const camsdk_bench::TagPlan* plan, uint32_t n,
                                      TagEntryList* list);
typedef void (*PFN_floor_file_listing)(CamSession* session, uint32_t request,
                                       const camsdk_bench::FilePlan* plan, uint32_t n,
                                       FileInfoRecord* files, MovieInfoRecord* movies);

// Naive floors: the SDK's functions' own types (PFN_nxl_*), under floor_naive_<Op>.
}
