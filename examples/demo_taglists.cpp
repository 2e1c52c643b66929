// The tagged-entry lists: the movie data group and the configuration list read and
// printed, then freed as the header tells a host to; and a focus data group sent.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "demo_host.h"
#include "demo_text.h"

namespace camsdk_demo {
namespace {

// The row number is the type code: ValueText, PrintList and SameEntry index this table with
// e.type, so rows can't be reordered or removed. size is the bytes of one element, and a rational
// counts as one element of 8 bytes, both halves together.
constexpr struct {
  const char* name;
  size_t size;
} kTypes[] = {{"(none)", 0},  {"BYTE", 1},      {"ASCII", 1},  {"SHORT", 2}, {"LONG", 4},
              {"RATIONAL", 8}, {"SBYTE", 1},     {"UNDEFINED", 1}, {"SSHORT", 2},
              {"SLONG", 4},   {"SRATIONAL", 8}, {"FLOAT", 4},  {"DOUBLE", 8}};

// Element i of a value, as little-endian bytes widened to 64 bits.
uint64_t Element(const std::vector<uint8_t>& bytes, size_t size, size_t i) {
  uint64_t v = 0;
  // Goes from the highest byte down, so the lowest is shifted in last: the bytes 34 12 with size 2
  // give 0x1234, whatever the host's own byte order.
  for (size_t b = size; b-- > 0;) v = (v << 8) | bytes[i * size + b];
  return v;
}

std::string Signed(uint64_t v, size_t size) {
  // Moves the value's sign bit up to bit 63, so that the signed shift back down copies it over the
  // upper bits: 0xFFFE with size 2 is shifted by 48 each way and becomes -2. size must be 1 to 8,
  // as 0 would shift by the full 64 bits.
  const unsigned shift = 64 - 8 * static_cast<unsigned>(size);
  return std::to_string(static_cast<int64_t>(v << shift) >> shift);
}

std::string ValueText(const TagEntry& e) {
  // A type past the table has no known element size, so its value can't be measured and is not
  // read.
  if (e.type >= std::size(kTypes) || e.value == nullptr) return "-";
  const size_t size = kTypes[e.type].size;
  std::vector<uint8_t> bytes(size * e.count);
  if (!bytes.empty()) std::memcpy(bytes.data(), e.value, bytes.size());
  // The text ends at its first NUL, or after count bytes when it has none, so it need not be
  // terminated.
  if (e.type == CAM_TAG_ASCII)
    return "\"" + Printable(std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0))) + "\"";
  std::string text;
  // The size test is for type 0: its buffer is empty whatever count says, so the loop must not
  // index it, and the text stays empty.
  for (size_t i = 0; i < e.count && size != 0; ++i) {
    const uint64_t v = Element(bytes, size, i);
    if (!text.empty()) text += ", ";
    switch (e.type) {
      // The first four bytes are the numerator and so land in the low half of v: 1 then 250 in
      // memory prints as 1/250.
      case CAM_TAG_RATIONAL: text += std::to_string(v & 0xFFFFFFFFu) + "/" + std::to_string(v >> 32); break;
      case CAM_TAG_SRATIONAL: text += Signed(v & 0xFFFFFFFFu, 4) + "/" + Signed(v >> 32, 4); break;
      case CAM_TAG_SBYTE: case CAM_TAG_SSHORT: case CAM_TAG_SLONG: text += Signed(v, size); break;
      case CAM_TAG_FLOAT: {
        float f;
        const uint32_t bits = static_cast<uint32_t>(v);
        // Copies the bit pattern instead of converting the number: 0x3F800000 prints as 1.000000,
        // where a cast would give 1065353216.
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

void PrintList(const char* title, const TagEntryList& list) {
  std::printf("  %s: %u entries\n", title, list.count);
  std::printf("    %-6s  %-9s  %-5s  %s\n", "tag", "type", "count", "value");
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry& e = list.entries[i];
    const char* type = e.type < std::size(kTypes) ? kTypes[e.type].name : "?";
    std::printf("    0x%04X  %-9s  %-5u  %s\n", e.tag, type, e.count, ValueText(e).c_str());
  }
}

bool SameEntry(const TagEntry& a, const TagEntry& b) {
  // An unknown type, type 0 or a zero count gives size 0, and the values are then not compared.
  // The count and type checks below run before memcmp, so the size worked out from a also fits b.
  const size_t size = a.type < std::size(kTypes) ? kTypes[a.type].size * a.count : 0;
  return a.tag == b.tag && a.type == b.type && a.count == b.count &&
         (size == 0 || std::memcmp(a.value, b.value, size) == 0);
}

// As the header says: every value, then the entry array, with CoTaskMemFree.
void FreeList(TagEntryList& list) {
  // The value pointers are held only in the array, so freeing the array first would leave no valid
  // way to reach them.
  for (uint32_t i = 0; i < list.count; ++i) CoTaskMemFree(list.entries[i].value);
  CoTaskMemFree(list.entries);
}

// Read is the export's function pointer type; both exports used here take the session and a list
// to fill. True means that host.Check accepted the result and, if that was not S_OK, that the list
// came back untouched.
template <class Read>
bool ReadAndPrint(DemoHost& host, const char* library, const char* symbol) {
  auto read = host.Load<Read>(library, symbol);
  if (!read) return false;
  TagEntryList list, before;
  // Neither null nor zero, so the comparison after a failed read notices a list that was cleared
  // as well as one that was filled.
  std::memset(&list, 0xEE, sizeof list);
  before = list;
  host.Before();
  const HRESULT hr = read(&host.session, &list);
  if (!host.Check(symbol, hr)) return false;
  // A failed read leaves the list as it was and holds nothing.
  if (hr != S_OK) return std::memcmp(&list, &before, sizeof list) == 0;
  PrintList("list", list);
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
  const uint16_t mode = 2;                            // focus mode
  const uint32_t area[2] = {0x00400030, 0x00A00080};  // focus area corners, out of line
  const int32_t distance[2] = {-150, 100};            // a signed rational, out of line
  // The entries point at the locals above, which must therefore outlive both sends and the
  // comparison. The list must not go to FreeList, which would hand stack addresses to
  // CoTaskMemFree.
  TagEntry entries[] = {
      {0x0201, CAM_TAG_SHORT, 1, const_cast<uint16_t*>(&mode)},
      {0x0202, CAM_TAG_LONG, 2, const_cast<uint32_t*>(area)},
      {0x0203, CAM_TAG_SRATIONAL, 1, const_cast<int32_t*>(distance)},
  };
  const TagEntryList list = {3, entries};
  host.Before();
  const HRESULT hr = setFocus(&host.session, &list);
  if (!host.Check("nxl_SetCamDataGroupFocus(3 entries)", hr)) return false;
  // A result other than S_OK that host.Check accepts ends the demo as a success, without the
  // read-back or the over-long list.
  if (hr != S_OK) return true;

  bool same = true;
  if (host.Simulated()) {  // a real camera's state cannot be read back
    std::vector<TagEntry> held(camsim_focus_count(host.camera));
    for (uint32_t i = 0; i < held.size(); ++i) camsim_focus_entry(host.camera, i, &held[i]);
    PrintList("camera holds", {static_cast<uint32_t>(held.size()), held.data()});
    same = held.size() == std::size(entries);
    // same already holds the result of the length check, so entries[i] is not read past its end
    // when the camera holds more entries than were sent.
    for (size_t i = 0; same && i < held.size(); ++i) same = SameEntry(held[i], entries[i]);
  }

  // Twenty-one entries need 265 bytes: more than a data phase can carry. The list is
  // refused before anything is sent.
  std::vector<TagEntry> many(21, TagEntry{0x0201, CAM_TAG_SHORT, 1, const_cast<uint16_t*>(&mode)});
  const TagEntryList tooMany = {static_cast<uint32_t>(many.size()), many.data()};
  std::printf("and a list too long for one data phase, which the header says is refused:\n");
  host.Before();
  const HRESULT refused = setFocus(&host.session, &tooMany);
  // The check comes before same, so the second result is still checked when the read-back did not
  // match.
  return host.Check("nxl_SetCamDataGroupFocus(21 entries)", refused, E_INVALIDARG) && same;
}

}  // namespace camsdk_demo
