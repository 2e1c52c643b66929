// The floors every benchmark case is measured against, in a shared library of their own
// (camsdk_floors) built with the SDK's flags and called, like the SDK, through a pointer
// found by name at run time:
//
//   physical  what the operation forces on any implementation, checking nothing, in the
//             fastest plain code: the session's bookkeeping, both buffers of the pair
//             zeroed at their recorded sizes, the command header, a write's block encoded
//             and summed in the call, the device called once and its result classified;
//             a checksum read back verified; a read's answer decoded from its own bytes
//             (a list's sizes and value places, a listing's offset table, tags, names,
//             "MOV" entries and texts), the records filled and the caller's
//             allocations made, the outputs set.
//   naive     the operation written straight from its documentation, from the same
//             arguments the SDK's function gets: the command header, the encoding, the
//             checksums, the offset table, each text's NUL, every record and bookkeeping
//             member. It checks nothing: no argument, no bound, no length the camera sent.
//             The benchmark checks that it leaves the same bytes as the SDK before timing.
#pragma once

#include <cstdint>

#include "camsdk.h"

// Both kinds have the SDK's functions' own types (PFN_nxl_*), exported as
// floor_physical_<Op> and floor_naive_<Op>.
