// Prints, as JSON, what the SDK's C interface gives against a fresh simulated camera for
// one fixed scenario: the camera's state after each write, every read's records, the
// result of every operation under every fault switch, and the PTP response code names
// (the header's CamResponseCodeName).
// The bindings' suites run the same scenario (the inputs below, repeated in each suite)
// and compare what they decode with these numbers, so a binding that packs, converts or
// classifies differently from a C host fails its suite.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camsdk.h"
#include "camsim.h"

namespace {

// The scenario's inputs.
constexpr uint16_t kSnap = 0x1234;
// The six bytes all differ, so a swapped byte order or a field taken from a wrong offset changes
// the printed hex.
constexpr CamClockAdj kClock = {0x01020304, 0x0506};
constexpr uint32_t kFileRequest = 7;
// The length of both the file and the movie arrays, which are filled in parallel.
constexpr int32_t kFileCapacity = 8;
const uint16_t kFocusShorts[2] = {100, 200};
const uint32_t kFocusRational[2] = {1, 2};
// Four letters and two zero bytes; the entry in Focus has count 6, so the zeros are part of the
// value.
const char kFocusText[6] = "NEAR";

CamDataGrp1 Group1() {  // every field: byte fields 0x10 + i, the 16-bit ones 0x1909, 0x1B0B
  CamDataGrp1 g = {};
  g.mask = 0xFFFF;
  // The null places keep each index equal to its field number, so field10 gets 0x1A. Fields 9 and
  // 11 are 16 bits wide and are set below: their high byte follows the same pattern (0x19, 0x1B)
  // and their low byte is the field number, so swapped bytes show.
  uint8_t* bytes[] = {&g.field0, &g.field1, &g.field2, &g.field3, &g.field4, &g.field5,
                      &g.field6, &g.field7, &g.field8, nullptr, &g.field10, nullptr,
                      &g.field12, &g.field13, &g.field14, &g.field15};
  for (int i = 0; i < 16; ++i)
    if (bytes[i]) *bytes[i] = static_cast<uint8_t>(0x10 + i);
  g.field9 = 0x1909;
  g.field11 = 0x1B0B;
  return g;
}
CamDataGrp2 Group2() {  // every other field: field[i] = 0x20 + i
  CamDataGrp2 g = {};
  // Only the even bits are set, yet all 16 fields are filled: field[1] holds 0x21 with its bit
  // clear, so a write that ignored the mask would carry a value that can be recognised.
  g.mask = 0x5555;
  for (int i = 0; i < 16; ++i) g.field[i] = static_cast<uint8_t>(0x20 + i);
  return g;
}
CamDataGrp4 Group4() {  // every field and bits 14, 15: bytes 0x30 + i, field11 0x40..0x45
  CamDataGrp4 g = {};
  g.mask = 0xFFFF;
  // field11 is an array of six bytes and has its own loop, hence the null place. The loop stops at
  // 14 because mask bits 14 and 15 have no field in the record.
  uint8_t* bytes[] = {&g.field0, &g.field1, &g.field2, &g.field3, &g.field4, &g.field5,
                      &g.field6, &g.field7, &g.field8, &g.field9, &g.field10, nullptr,
                      &g.field12, &g.field13};
  for (int i = 0; i < 14; ++i)
    if (bytes[i]) *bytes[i] = static_cast<uint8_t>(0x30 + i);
  for (int i = 0; i < 6; ++i) g.field11[i] = static_cast<uint8_t>(0x40 + i);
  return g;
}
// The entries borrow the constants above. The casts are needed because value is a pointer to
// non-const data, but nothing may write through it or free it. An entry's count is in elements and
// not bytes: the one rational is two 32-bit numbers. The last entry has count 0 and a null value,
// which covers the empty case.
std::vector<TagEntry> Focus() {
  return {{0x0201, CAM_TAG_SHORT, 2, const_cast<uint16_t*>(kFocusShorts)},
          {0x0202, CAM_TAG_ASCII, 6, const_cast<char*>(kFocusText)},
          {0x0203, CAM_TAG_RATIONAL, 1, const_cast<uint32_t*>(kFocusRational)},
          {0x0204, CAM_TAG_LONG, 0, nullptr}};
}

// JSON output.
std::string Hex(const void* data, size_t size) {
  std::string s;
  char byte[3];
  for (size_t i = 0; i < size; ++i) {
    // Two digits and the terminating zero fill the three bytes exactly.
    std::snprintf(byte, sizeof byte, "%02x", static_cast<const uint8_t*>(data)[i]);
    s += byte;
  }
  return s;
}
std::string Text(const char* field, size_t size) {  // a text field as hex: every byte counts
  return '"' + Hex(field, size) + '"';
}
// Writes the entries as a JSON array, each value as hex in memory order. A null value becomes
// null, while a value with no bytes becomes an empty string, so the two stay distinct.
std::string Entries(const TagEntry* entries, uint32_t count) {
  static constexpr uint32_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  std::string s = "[";
  for (uint32_t i = 0; i < count; ++i) {
    const TagEntry& e = entries[i];
    // kSizes gives the bytes per element for types 0 to 12; type 5 with count 2 gives 16 bytes. A
    // type above 12 gets size 0, which keeps the index inside the table. Widening count first
    // keeps the product from wrapping at 32 bits where size_t is wider.
    const size_t size = e.value && e.type <= 12 ? size_t{e.count} * kSizes[e.type] : 0;
    s += (i ? ", " : "") + std::string("{\"tag\": ") + std::to_string(e.tag) +
         ", \"type\": " + std::to_string(e.type) + ", \"count\": " + std::to_string(e.count) +
         ", \"value\": " + (e.value ? '"' + Hex(e.value, size) + '"' : std::string("null")) + "}";
  }
  return s + "]";
}

// Owns the four buffers that s works in. They are sized before the constructor's body hands out
// their addresses, and must not be resized later. A copy's s would still refer to the first
// object's buffers, so a Session is used where it was made, with a camera that lives as long as
// the calls do.
struct Session {
  static constexpr uint32_t kLongResponseSize = 65536;
  explicit Session(CamSim* camera)
      : shortCommand(CAM_SHORT_COMMAND_MIN_SIZE),
        shortResponse(CAM_SHORT_RESPONSE_MIN_SIZE),
        longCommand(CAM_LONG_COMMAND_MIN_SIZE),
        longResponse(kLongResponseSize) {
    CamSessionInit(&s, camsim_device(camera), shortCommand.data(), CAM_SHORT_COMMAND_MIN_SIZE,
                   shortResponse.data(), CAM_SHORT_RESPONSE_MIN_SIZE, longCommand.data(),
                   CAM_LONG_COMMAND_MIN_SIZE, longResponse.data(), kLongResponseSize);
  }
  CamSession s = {};
  std::vector<uint8_t> shortCommand, shortResponse, longCommand, longResponse;
};

// The values go first, since they are reached through the entry array. CoTaskMemFree accepts null,
// so entries without a value and a list that is still zeroed need no check.
void FreeList(TagEntryList& list) {
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);
}

// Each operation with the scenario's inputs; reads free what they get.
struct Operation {
  const char* name;
  std::function<HRESULT(CamSession*)> run;
};
// The names are the JSON keys in Faults and also how Records picks out the writes: it skips names
// that begin with "Get" and "ConfigAPI". A new read under another kind of name must be added to
// that test. Records runs the writes in this order.
const Operation kOperations[] = {
    {"SnapCommand", [](CamSession* s) { return nxl_SnapCommand(s, &kSnap); }},
    {"SetCamClockAdj", [](CamSession* s) { return nxl_SetCamClockAdj(s, &kClock); }},
    {"SetCamDataGrp1", [](CamSession* s) {
       const auto g = Group1();
       return nxl_SetCamDataGrp1(s, &g);
     }},
    {"GetCamDataGrp1", [](CamSession* s) { CamDataGrp1 g = {}; return nxl_GetCamDataGrp1(s, &g); }},
    {"SetCamDataGrp2", [](CamSession* s) {
       const auto g = Group2();
       return nxl_SetCamDataGrp2(s, &g);
     }},
    {"SetCamDataGrp4", [](CamSession* s) {
       const auto g = Group4();
       return nxl_SetCamDataGrp4(s, &g);
     }},
    {"GetCamDataGroupMovie", [](CamSession* s) {
       TagEntryList list = {};
       const HRESULT hr = nxl_GetCamDataGroupMovie(s, &list);
       if (hr == S_OK) FreeList(list);
       return hr;
     }},
    {"ConfigAPI", [](CamSession* s) {
       TagEntryList list = {};
       const HRESULT hr = nxl_ConfigAPI(s, &list);
       if (hr == S_OK) FreeList(list);
       return hr;
     }},
    {"SetCamDataGroupFocus", [](CamSession* s) {
       std::vector<TagEntry> entries = Focus();
       // The list points into the local vector, which must therefore live until the call has
       // returned.
       const TagEntryList list = {static_cast<uint32_t>(entries.size()), entries.data()};
       return nxl_SetCamDataGroupFocus(s, &list);
     }},
    {"GetMovieFileInfo", [](CamSession* s) {
       FileInfoRecord files[kFileCapacity] = {};
       MovieInfoRecord movies[kFileCapacity] = {};
       int32_t count = 0;
       uint8_t* data = nullptr;
       uint32_t length = 0;
       return nxl_GetMovieFileInfo(s, kFileRequest, files, kFileCapacity, &count, movies,
                                   &data, &length);
     }},
};

// name and value are only printed; set carries its own copy of the value, so the two must be
// changed together.
struct Fault {
  const char* name;
  uint32_t value;
  std::function<void(CamSim*)> set;
};
// Switch names repeat with different values, which is why the output is an array and not an object
// keyed by name. S_FALSE is the case of a result that is not a failure code and yet is not S_OK.
const Fault kFaults[] = {
    {"response_code", 0x2019, [](CamSim* c) { camsim_fault_response_code(c, 0x2019); }},
    {"response_code", 0xA081, [](CamSim* c) { camsim_fault_response_code(c, 0xA081); }},
    {"escape_result", 0x8007001F,
     [](CamSim* c) { camsim_fault_escape_result(c, static_cast<HRESULT>(0x8007001F)); }},
    {"escape_result", 1, [](CamSim* c) { camsim_fault_escape_result(c, S_FALSE); }},
    {"reported_count", 31, [](CamSim* c) { camsim_fault_reported_count(c, 31); }},
    {"answer", CAMSIM_ANSWER_CUT, [](CamSim* c) { camsim_fault_answer(c, CAMSIM_ANSWER_CUT); }},
    {"answer", CAMSIM_ANSWER_BAD_CHECKSUM,
     [](CamSim* c) { camsim_fault_answer(c, CAMSIM_ANSWER_BAD_CHECKSUM); }},
};

// Runs the scenario on one camera and one session: the writes first, then the reads, so that the
// printed state includes what was written. After a failed step, ok skips the remaining steps that
// are joined to it, but printing goes on with zeroed records, which keeps the JSON complete. Only
// a camera that cannot be created ends it before any output.
bool Records() {
  CamSim* camera = camsim_create();
  if (!camera) return false;
  Session session(camera);
  CamSession* s = &session.s;
  bool ok = true;
  for (const Operation& op : kOperations)
    if (std::strncmp(op.name, "Get", 3) != 0 && std::strcmp(op.name, "ConfigAPI") != 0)
      ok = ok && op.run(s) == S_OK;

  CamDataGrp1 group1 = {};
  ok = ok && nxl_GetCamDataGrp1(s, &group1) == S_OK;
  // This is the record as the SDK decoded it. It must be printed before the next call puts the
  // camera's own copy into the same variable.
  std::printf("  \"group1_read\": \"%s\",\n", Hex(&group1, sizeof group1).c_str());
  camsim_group1(camera, &group1);
  CamDataGrp2 group2 = {};
  camsim_group2(camera, &group2);
  CamDataGrp4 group4 = {};
  camsim_group4(camera, &group4);
  CamClockAdj clock = {};
  camsim_clock(camera, &clock);
  // The strings made by Hex are temporaries that last until the end of this whole statement, so
  // their c_str pointers hold during the printf.
  std::printf("  \"camera\": {\"snap_value\": %u, \"snap_count\": %u, \"clock\": \"%s\", "
              "\"clock_adjustments\": %u, \"group1\": \"%s\", \"group2\": \"%s\", "
              "\"group4\": \"%s\", \"focus_writes\": %u, \"file_count\": %u},\n",
              camsim_snap_value(camera), camsim_snap_count(camera),
              Hex(&clock, sizeof clock).c_str(),
              camsim_clock_adjustments(camera), Hex(&group1, sizeof group1).c_str(),
              Hex(&group2, sizeof group2).c_str(), Hex(&group4, sizeof group4).c_str(),
              camsim_focus_writes(camera), camsim_file_count(camera));
  // These entries come from the simulator and not from an SDK read, so they are not passed to
  // FreeList.
  std::vector<TagEntry> focus(camsim_focus_count(camera));
  for (uint32_t i = 0; i < focus.size(); ++i) ok = ok && camsim_focus_entry(camera, i, &focus[i]);
  std::printf("  \"focus_held\": %s,\n",
              Entries(focus.data(), static_cast<uint32_t>(focus.size())).c_str());

  const char* reads[] = {"movie_group", "config_list"};
  // In step with the names above by index; both functions have the same signature, so one loop
  // serves them.
  PFN_nxl_ConfigAPI readers[] = {nxl_GetCamDataGroupMovie, nxl_ConfigAPI};
  for (int r = 0; r < 2; ++r) {
    // A fresh zeroed list each time: if the read is skipped, it prints as an empty array and there
    // is nothing to free.
    TagEntryList list = {};
    ok = ok && readers[r](s, &list) == S_OK;
    std::printf("  \"%s\": %s,\n", reads[r], Entries(list.entries, list.count).c_str());
    FreeList(list);
  }

  FileInfoRecord files[kFileCapacity] = {};
  MovieInfoRecord movies[kFileCapacity] = {};
  int32_t count = 0;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  ok = ok && nxl_GetMovieFileInfo(s, kFileRequest, files, kFileCapacity, &count, movies, &data,
                                  &length) == S_OK;
  // count is printed as the SDK gave it, while the loops below also stop at kFileCapacity, so a
  // larger count cannot take them past the arrays.
  std::printf("  \"file_listing\": {\"count\": %d, \"length\": %u, \"request_held\": %u, "
              "\"files\": [",
              count, length, camsim_file_request(camera));
  for (int32_t i = 0; i < count && i < kFileCapacity; ++i)
    std::printf("%s{\"typeTag\": %s, \"value32\": %u, \"value64\": %llu, \"name\": %s}",
                i ? ", " : "", Text(files[i].typeTag, 4).c_str(), files[i].value32,
                static_cast<unsigned long long>(files[i].value64),
                Text(files[i].name, 128).c_str());
  std::printf("], \"movies\": [");
  for (int32_t i = 0; i < count && i < kFileCapacity; ++i) {
    // A movie record is printed only where the file of the same index has a type beginning with
    // MOV. The others print null, so that index i means the same file in both arrays.
    if (std::strncmp(files[i].typeTag, "MOV", 3) != 0) {
      std::printf("%snull", i ? ", " : "");
      continue;
    }
    std::printf("%s{\"typeTag\": %s, \"value32\": %u, \"value64\": %llu, \"name\": %s, "
                "\"secondText\": %s}",
                i ? ", " : "", Text(movies[i].typeTag, 4).c_str(), movies[i].value32,
                static_cast<unsigned long long>(movies[i].value64),
                Text(movies[i].name, 128).c_str(),
                Text(movies[i].secondText, 128).c_str());
  }
  std::printf("]},\n");
  // Read after the last SDK call, so the scenario's reads and writes are behind it, and before the
  // camera is destroyed.
  std::printf("  \"exchanges\": %u,\n", camsim_exchanges(camera));
  camsim_destroy(camera);
  return ok;
}

// Runs each operation under each fault, 7 times 10 runs, and prints the results without judging
// them: a failing HRESULT is data here. It returns false only when a camera cannot be created.
bool Faults() {
  std::printf("  \"faults\": [");
  bool first = true;
  for (const Fault& fault : kFaults) {
    std::printf("%s\n    {\"switch\": \"%s\", \"value\": %u, \"results\": {", first ? "" : ",",
                fault.name, fault.value);
    first = false;
    bool firstOp = true;
    for (const Operation& op : kOperations) {
      // A new camera and session for each pair, so no state or fault is carried over from an
      // earlier run and the order of the tables does not affect the results.
      CamSim* camera = camsim_create();
      if (!camera) return false;
      Session session(camera);
      fault.set(camera);
      // Results are printed unsigned, so 0x8007001F appears as 2147942431 and not as a negative
      // number.
      std::printf("%s\"%s\": %u", firstOp ? "" : ", ", op.name,
                  static_cast<uint32_t>(op.run(&session.s)));
      firstOp = false;
      camsim_destroy(camera);
    }
    std::printf("}}");
  }
  std::printf("\n  ],\n");
  return true;
}

// The header's constants that the bindings carry too.
void Constants() {
  // The line ends in a comma, so another member has to follow it.
  std::printf("  \"constants\": {\"CAM_SHORT_COMMAND_MIN_SIZE\": %u, "
              "\"CAM_SHORT_RESPONSE_MIN_SIZE\": %u, \"CAM_LONG_COMMAND_MIN_SIZE\": %u, "
              "\"CAM_RESPONSE_HEADER_SIZE\": %u, \"S_OK\": %u, \"S_FALSE\": %u, "
              "\"E_INVALIDARG\": %u, \"E_NOINTERFACE\": %u, \"E_FAIL\": %u, "
              "\"E_OUTOFMEMORY\": %u, \"E_CAM_CHECKSUM\": %u, \"E_CAM_MALFORMED\": %u},\n",
              CAM_SHORT_COMMAND_MIN_SIZE, CAM_SHORT_RESPONSE_MIN_SIZE, CAM_LONG_COMMAND_MIN_SIZE,
              CAM_RESPONSE_HEADER_SIZE, static_cast<uint32_t>(S_OK), static_cast<uint32_t>(S_FALSE),
              static_cast<uint32_t>(E_INVALIDARG), static_cast<uint32_t>(E_NOINTERFACE),
              static_cast<uint32_t>(E_FAIL), static_cast<uint32_t>(E_OUTOFMEMORY),
              static_cast<uint32_t>(E_CAM_CHECKSUM), static_cast<uint32_t>(E_CAM_MALFORMED));
}

// Prints the names for 0x2000 to 0x2020, both ends included, then two codes outside that range.
// JSON keys must be strings, so the codes are quoted decimals: 0x2000 is "8192". No comma follows
// the closing brace, so this must stay the last member of the object.
void ResponseNames() {
  std::printf("  \"response_names\": {");
  for (uint32_t code = 0x2000; code <= 0x2020; ++code)
    std::printf("%s\"%u\": \"%s\"", code == 0x2000 ? "" : ", ", code,
                CamResponseCodeName(static_cast<uint16_t>(code)));
  std::printf(", \"%u\": \"%s\"", 0xA081u, CamResponseCodeName(0xA081));
  std::printf(", \"%u\": \"%s\"}\n", 0x3001u, CamResponseCodeName(0x3001));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && !std::freopen(argv[1], "w", stdout)) return 1;
  std::printf("{\n");
  // Faults is skipped when Records fails; the constants and names below are printed either way.
  const bool ok = Records() && Faults();
  Constants();
  ResponseNames();
  std::printf("}\n");
  // Goes to stderr because stdout carries the JSON; the exit code of 1 marks that JSON as not to
  // be relied on.
  if (!ok) std::fprintf(stderr, "reference: the scenario did not run as expected\n");
  return ok ? 0 : 1;
}
