/*
 * Reduces SDK calls and camera state to flat byte vectors, so that two runs can be compared with a
 * plain equality. An entry of the operation table calls one SDK function on the given session,
 * copies what the caller's records hold afterwards, and ends in Finish, which adds the lengths the
 * session kept. Lists go through AppendList, which follows their pointers, because raw addresses
 * would differ from run to run. Call bypasses that table and drives a device's Escape directly,
 * while Connect gives the fixture the transport whose device both routes can use.
 */
#include "loopback.h"

#include <cstring>

#include "testing/sdk.h"

namespace camsdk_ptpip_test {
namespace {

using namespace camsdk_test;

// Copies the object's own bytes, in host byte order and with any padding. An array goes in whole,
// but a vector or a struct with pointers would give addresses instead of contents.
template <class T>
void Append(std::vector<uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// Bytes per element, indexed by an entry's type; AppendList checks the type against 13 before it
// looks here.
constexpr size_t kElementSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// The count goes in even when `entries` is null, so a list left untouched by a failed call still
// shows in the records. A value's size is element size times count: type 4 with count 2 gives 4 *
// 2 = 8 bytes. A null value or a type of 13 and above adds only the tag, type and count.
void AppendList(std::vector<uint8_t>& out, const TagEntryList& list) {
  Append(out, list.count);
  for (uint32_t i = 0; i < list.count && list.entries; ++i) {
    const TagEntry& e = list.entries[i];
    Append(out, e.tag);
    Append(out, e.type);
    Append(out, e.count);
    const size_t size = e.type < 13 ? kElementSizes[e.type] * e.count : 0;
    if (e.value) out.insert(out.end(), static_cast<uint8_t*>(e.value), static_cast<uint8_t*>(e.value) + size);
  }
}

// The lengths are read in this body, after the SDK call in the argument list has run, so they
// belong to that call.
Outcome Finish(CamSession& s, HRESULT hr, std::vector<uint8_t> records) {
  return {hr, std::move(records), s.lastCommandLength, s.lastResponseLength};
}

template <class Read>
Outcome ReadList(CamSession& s, Read read) {
  // A recognisable count: if the call leaves the list alone, 0xABCD appears in the records and the
  // null pointer stops the loop.
  TagEntryList list = {0xABCD, nullptr};
  const HRESULT hr = read(&s, &list);
  std::vector<uint8_t> records;
  // Must come before the frees below, since it copies the values out of the memory they release.
  AppendList(records, list);
  if (hr == S_OK) {
    // On success the caller owns each value and the array; the values go first because their
    // pointers live in the array.
    for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
    CoTaskMemFree(list.entries);
  }
  return Finish(s, hr, records);
}

}  // namespace

// Tests pick entries by position (0 is snap, 1 is clock), so a new operation belongs at the end.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> kOperations = {
      {"snap", [](CamSession& s) {
         const uint16_t value = 0x0102;
         return Finish(s, SnapCommand()(&s, &value), {});
       }},
      {"clock", [](CamSession& s) {
         const CamClockAdj adjustment = {0x11223344, 0x5566};
         return Finish(s, SetCamClockAdj()(&s, &adjustment), {});
       }},
      {"set-group1", [](CamSession& s) {
         CamDataGrp1 g = {};
         g.mask = 0x0203;
         g.field0 = 0x2A;
         g.field1 = 0x2B;
         g.field9 = 0x1234;
         return Finish(s, SetCamDataGrp1()(&s, &g), {});
       }},
      {"get-group1", [](CamSession& s) {
         CamDataGrp1 g;
         // The fill makes bytes the call did not write visible, and gives padding a fixed value,
         // so equal results compare equal.
         std::memset(&g, 0x5A, sizeof g);
         const HRESULT hr = GetCamDataGrp1()(&s, &g);
         std::vector<uint8_t> records;
         Append(records, g);
         return Finish(s, hr, records);
       }},
      {"set-group2", [](CamSession& s) {
         CamDataGrp2 g = {};
         g.mask = 0x8001;
         g.field[0] = 1;
         g.field[15] = 0x77;
         return Finish(s, SetCamDataGrp2()(&s, &g), {});
       }},
      {"set-group4", [](CamSession& s) {
         CamDataGrp4 g = {};
         g.mask = 0x0801;
         g.field0 = 9;
         std::memcpy(g.field11, "\x01\x02\x03\x04\x05\x06", 6);
         return Finish(s, SetCamDataGrp4()(&s, &g), {});
       }},
      {"movie-group", [](CamSession& s) { return ReadList(s, GetCamDataGroupMovie()); }},
      {"config", [](CamSession& s) { return ReadList(s, ConfigAPI()); }},
      {"focus", [](CamSession& s) {
         const uint32_t area[2] = {0x00400030, 0x00A00080};
         TagEntry entries[] = {{0x0202, CAM_TAG_LONG, 2, const_cast<uint32_t*>(area)},
                               {0x0204, CAM_TAG_SHORT, 0, nullptr}};
         const TagEntryList list = {2, entries};
         return Finish(s, SetCamDataGroupFocus()(&s, &list), {});
       }},
      {"files", [](CamSession& s) {
         FileInfoRecord files[8];
         MovieInfoRecord movies[8];
         std::memset(files, 0x5A, sizeof files);
         std::memset(movies, 0x5A, sizeof movies);
         int32_t count = -1;
         uint8_t* data = nullptr;
         uint32_t length = 0;
         const HRESULT hr = GetMovieFileInfo()(&s, 0x5A5A, files, 8, &count, movies, &data, &length);
         std::vector<uint8_t> records;
         Append(records, files);
         Append(records, movies);
         Append(records, count);
         Append(records, length);
         // An offset into the session's buffer, not an address, so it compares across sessions; -1
         // means no data pointer came back.
         Append(records, data ? data - s.longResponse : -1);
         return Finish(s, hr, records);
       }},
  };
  return kOperations;
}

// The order and widths of the fields are the format: two states compare only if both were built by
// this same sequence.
std::vector<uint8_t> CameraState(const CamSim* camera) {
  std::vector<uint8_t> state;
  Append(state, camsim_exchanges(camera));
  Append(state, camsim_snap_value(camera));
  Append(state, camsim_snap_count(camera));
  CamClockAdj clock = {};
  camsim_clock(camera, &clock);
  Append(state, clock);
  Append(state, camsim_clock_adjustments(camera));
  CamDataGrp1 g1 = {};
  CamDataGrp2 g2 = {};
  CamDataGrp4 g4 = {};
  camsim_group1(camera, &g1);
  camsim_group2(camera, &g2);
  camsim_group4(camera, &g4);
  Append(state, g1);
  Append(state, g2);
  Append(state, g4);
  // Sized from the camera's count first, then filled entry by entry; AppendList then copies the
  // values behind the pointers.
  std::vector<TagEntry> focus(camsim_focus_count(camera));
  for (uint32_t i = 0; i < focus.size(); ++i) camsim_focus_entry(camera, i, &focus[i]);
  AppendList(state, {static_cast<uint32_t>(focus.size()), focus.data()});
  Append(state, camsim_focus_writes(camera));
  Append(state, camsim_file_count(camera));
  Append(state, camsim_file_request(camera));
  Append(state, camsim_file_listings(camera));
  return state;
}

Loopback::Loopback() {}

HRESULT Loopback::Connect(uint32_t timeoutMs) {
  CamPtpIp* t = nullptr;
  const HRESULT hr = camptpip_connect(address().c_str(), timeoutMs, &t);
  // Runs on failure too, so `transport` is then null if no handle was given. An earlier transport
  // is closed only here, after the new attempt.
  transport.reset(t);
  return hr;
}

HRESULT Call(void* device, uint16_t opCode, std::vector<uint32_t> params, uint32_t nextPhase,
             Raw& raw, uint32_t outSize) {
  // The answer buffer starts as 0xEE, so a response code that was never written reads as 0xEEEE,
  // not as a plausible zero. `outSize` must cover the response header, which is read whatever the
  // result.
  std::vector<uint8_t> in(CAM_COMMAND_HEADER_SIZE, 0), out(outSize, 0xEE);
  // Low byte first: 0x1001 is stored as 01 10.
  in[CAM_COMMAND_OPCODE_AT] = static_cast<uint8_t>(opCode);
  in[CAM_COMMAND_OPCODE_AT + 1] = static_cast<uint8_t>(opCode >> 8);
  for (size_t i = 0; i < params.size(); ++i)
    std::memcpy(&in[CAM_COMMAND_PARAMS_AT + 4 * i], &params[i], 4);
  in[CAM_COMMAND_NUM_PARAMS_AT] = static_cast<uint8_t>(params.size());
  in[CAM_COMMAND_NEXT_PHASE_AT] = static_cast<uint8_t>(nextPhase);
  auto* d = static_cast<CamEscapeDevice*>(device);
  raw = {};
  const HRESULT hr = d->lpVtbl->Escape(d, CAM_ESCAPE_PTP_VENDOR_COMMAND, in.data(),
                                       CAM_COMMAND_HEADER_SIZE, out.data(), outSize, &raw.actual);
  raw.code = static_cast<uint16_t>(out[CAM_RESPONSE_CODE_AT] | out[CAM_RESPONSE_CODE_AT + 1] << 8);
  std::memcpy(&raw.transactionId, &out[CAM_RESPONSE_TRANSACTION_ID_AT], 4);
  // `actual` counts the header as well, so an answer of header size or less leaves `data` empty.
  if (raw.actual > CAM_RESPONSE_HEADER_SIZE)
    raw.data.assign(out.begin() + CAM_RESPONSE_HEADER_SIZE, out.begin() + raw.actual);
  return hr;
}

}  // namespace camsdk_ptpip_test
