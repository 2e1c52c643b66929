// The tagged-entry lists: the movie data group and the configuration list read and
// printed, then freed as the header tells a host to; and a focus data group sent.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "demo_host.h"

namespace camsdk_demo {
namespace {

constexpr struct {
  const char* name;
  size_t size;
} kTypes[] = {{"(none)", 0},  {"BYTE", 1},      {"ASCII", 1},  {"SHORT", 2}, {"LONG", 4},
              {"RATIONAL", 8}, {"SBYTE", 1},     {"UNDEFINED", 1}, {"SSHORT", 2},
              {"SLONG", 4},   {"SRATIONAL", 8}, {"FLOAT", 4},  {"DOUBLE", 8}};

// Element i of a value, as little-endian bytes widened to 64 bits.
uint64_t Element(const std::vector<uint8_t>& bytes, size_t size, size_t i) {
  uint64_t v = 0;
  for (size_t b = size; b-- > 0;) v = (v << 8) | bytes[i * size + b];
  return v;
}

std::string Signed(uint64_t v, size_t size) {
  const unsigned shift = 64 - 8 * static_cast<unsigned>(size);
  return std::to_string(static_cast<int64_t>(v << shift) >> shift);
}

std::string ValueText(const TagEntry& e) {
  if (e.type >= std::size(kTypes) || e.value == nullptr) return "-";
  const size_t size = kTypes[e.type].size;
  std::vector<uint8_t> bytes(size * e.count);
  if (!bytes.empty()) std::memcpy(bytes.data(), e.value, bytes.size());
  if (e.type == CAM_TAG_ASCII)
    return "\"" + std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0)) + "\"";
  std::string text;
  for (size_t i = 0; i < e.count && size != 0; ++i) {
    const uint64_t v = Element(bytes, size, i);
    if (!text.empty()) text += ", ";
    switch (e.type) {
      case CAM_TAG_RATIONAL: text += std::to_string(v & 0xFFFFFFFFu) + "/" + std::to_string(v >> 32); break;
      case CAM_TAG_SRATIONAL: text += Signed(v & 0xFFFFFFFFu, 4) + "/" + Signed(v >> 32, 4); break;
      case CAM_TAG_SBYTE: case CAM_TAG_SSHORT: case CAM_TAG_SLONG: text += Signed(v, size); break;
      case CAM_TAG_FLOAT: {
        float f;
        const uint32_t bits = static_cast<uint32_t>(v);
        std::memcpy(&f, &bits, sizeof f);
        text += std::to_string(f);
        break;
      }
      case CAM_TAG_DOUBLE: {
        double d;
        std::memcpy(&d, &v, sizeof d);
        text += std::to_string(d);
        break;
      }
      case CAM_TAG_BYTE: case CAM_TAG_UNDEFINED: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(v));
        text += hex;
        break;
      }
      default: text += std::to_string(v);
    }
  }
  return text;
}

void PrintList(const TagEntryList& list) {
  std::printf("  %u entries:\n", list.count);
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry& e = list.entries[i];
    const char* type = e.type < std::size(kTypes) ? kTypes[e.type].name : "?";
    std::printf("    tag 0x%04X  %-9s  count %-3u  %s\n", e.tag, type, e.count, ValueText(e).c_str());
  }
}

// As the header says: every value, then the entry array, with CoTaskMemFree.
void FreeList(TagEntryList& list) {
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);
}

template <class Read>
bool ReadAndPrint(DemoHost& host, const char* library, const char* symbol) {
  auto read = host.Load<Read>(library, symbol);
  if (!read) return false;
  TagEntryList list = {};
  const HRESULT hr = read(&host.session, &list);
  host.Report(symbol, hr);
  if (hr != S_OK) return false;
  PrintList(list);
  FreeList(list);
  return true;
}

}  // namespace

bool DemoMovieGroup(DemoHost& host) {
  return ReadAndPrint<PFN_nxl_GetCamDataGroupMovie>(host, "NEXAL_GetCamDataGroupMovie",
                                                    "nxl_GetCamDataGroupMovie");
}

bool DemoConfigList(DemoHost& host) {
  return ReadAndPrint<PFN_nxl_ConfigAPI>(host, "NEXAL_ConfigAPI", "nxl_ConfigAPI");
}

bool DemoFocusGroup(DemoHost& host) {
  auto setFocus = host.Load<PFN_nxl_SetCamDataGroupFocus>("NEXAL_SetCamDataGroupFocus",
                                                          "nxl_SetCamDataGroupFocus");
  if (!setFocus) return false;
  const uint16_t mode = 2;                      // focus mode
  const uint32_t area[2] = {0x00400030, 0x00A00080};  // focus area corners, out of line
  const int32_t distance[2] = {-150, 100};      // a signed rational, out of line
  TagEntry entries[] = {
      {0x0201, CAM_TAG_SHORT, 1, const_cast<uint16_t*>(&mode)},
      {0x0202, CAM_TAG_LONG, 2, const_cast<uint32_t*>(area)},
      {0x0203, CAM_TAG_SRATIONAL, 1, const_cast<int32_t*>(distance)},
  };
  const TagEntryList list = {3, entries};
  const HRESULT hr = setFocus(&host.session, &list);
  host.Report("nxl_SetCamDataGroupFocus(3 entries)", hr);
  std::printf("  camera: focus group of %u entries\n",
              static_cast<unsigned>(host.camera.state.focusGroup.size()));
  for (const camsim::SimTagEntry& e : host.camera.state.focusGroup)
    std::printf("    tag 0x%04X  type %u  count %u  %u value bytes\n", e.tag, e.type, e.count,
                static_cast<unsigned>(e.value.size()));

  // Twenty-one entries need 265 bytes: more than a data phase can carry.
  std::vector<TagEntry> many(21, TagEntry{0x0201, CAM_TAG_SHORT, 1, const_cast<uint16_t*>(&mode)});
  const TagEntryList tooMany = {static_cast<uint32_t>(many.size()), many.data()};
  const HRESULT refused = setFocus(&host.session, &tooMany);
  std::printf("nxl_SetCamDataGroupFocus(21 entries) -> %s\n", camsdk_host::ResultName(refused).c_str());
  return hr == S_OK && host.camera.state.focusGroup.size() == 3 && refused == E_INVALIDARG;
}

}  // namespace camsdk_demo
