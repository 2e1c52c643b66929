// The standard operations on the camera's storage and objects: its one storage holds the
// file table, each file an object whose bytes are made from its handle as they are read.
#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/camera/handlers.h"
#include "sim/camera/ptp_encoder.h"

namespace camsim {
namespace {

// Presents the stored files and the captured pictures as PTP objects on a single storage. Handlers
// look objects up by handle with Find or gather them with Select, both of which walk the two lists
// through ForEachObject. Contents are not stored: each byte is computed from handle and offset, so
// whole and partial reads agree without shared state. Capture adds pictures, drops old ones to
// make room and raises the events, while DeleteObject erases from both lists.
constexpr uint32_t kStorageId = 0x00010001;
constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint16_t kThumbFormat = 0x3808;  // JFIF

struct Format {
  const char* typeTag;
  uint16_t code;
};
constexpr Format kFormats[] = {{"JPG", 0x3801}, {"MOV", 0x300D}, {"RAW", 0x3000}};

uint16_t FormatOf(const SimFile& file) {
  for (const Format& f : kFormats)
    if (file.typeTag == f.typeTag) return f.code;
  // The same code as RAW, so a format filter of 0x3000 selects RAW files and unknown tags alike.
  return 0x3000;  // undefined
}

// The mixing step of the SplitMix64 generator, relying on unsigned wraparound. It keeps no state,
// so any word can be computed on its own; changing a constant changes the contents of every
// object.
uint64_t SplitMix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Every object: the files, then the pictures taken.
template <class Visit>
void ForEachObject(SimCamera& camera, Visit visit) {
  for (auto* list : {&camera.state.files, &camera.state.captured})
    for (SimFile& file : *list) visit(file);
}

// The result points into one of the two vectors, so it must not be used after a capture or a
// delete has changed them.
SimFile* Find(SimCamera& camera, uint32_t handle) {
  SimFile* found = nullptr;
  ForEachObject(camera, [&](SimFile& file) {
    if (file.handle == handle) found = &file;
  });
  return found;
}

// The objects that storage, format and parent select, or a refusal.
uint16_t Select(SimCamera& camera, const Command& c, std::vector<uint32_t>& handles) {
  // Format and parent may be left out and then count as 0, which filters nothing.
  const uint32_t storage = c.params[0], format = c.numParams > 1 ? c.params[1] : 0,
                 parent = c.numParams > 2 ? c.params[2] : 0;
  if (storage != kAll && storage != kStorageId) return kInvalidStorageId;
  // An unknown parent is answered with an empty selection and kOk, not with an error.
  if (parent != 0 && parent != kAll) return kOk;  // no object is an association
  ForEachObject(camera, [&](const SimFile& file) {
    if (format == 0 || format == FormatOf(file)) handles.push_back(file.handle);
  });
  return kOk;
}

std::vector<uint8_t> ObjectInfo(const SimFile& file) {
  unsigned width = 0, height = 0;
  // Reads the leading size and stops there: "6000x4000 14-bit" gives 6000 and 4000. A text that
  // does not begin with a number leaves both at 0.
  std::sscanf(file.secondText.c_str(), "%ux%u", &width, &height);
  std::vector<uint8_t> d;
  PutLe(d, kStorageId, 4);
  PutLe(d, FormatOf(file), 2);
  PutLe(d, 0, 2);  // protection: none
  // The field has 32 bits, so an object must stay below 4 GiB for its size to be told in full.
  PutLe(d, file.value64, 4);
  PutLe(d, kThumbFormat, 2);
  // Must match the length that GetThumb answers with.
  PutLe(d, kThumbSize, 4);
  PutLe(d, 160, 4);
  PutLe(d, 120, 4);
  PutLe(d, width, 4);
  PutLe(d, height, 4);
  PutLe(d, file.typeTag == "JPG" ? 24 : 0, 4);
  PutLe(d, 0, 4);  // parent: the root
  PutLe(d, 0, 2);  // association type and description: none
  PutLe(d, 0, 4);
  PutLe(d, 0, 4);  // sequence number
  PutString(d, file.name);
  PutString(d, file.captureDate);
  PutString(d, file.captureDate);
  PutString(d, "");
  return d;
}

}  // namespace

uint8_t ObjectByte(uint32_t handle, uint64_t offset) {
  // Picks one byte out of an 8-byte word. For handle 2 and offset 13 the word is number 1, mixed
  // from (2 << 40) + 1, and the byte is number 5, reached by a shift of 40.
  return static_cast<uint8_t>(SplitMix64((uint64_t{handle} << 40) + offset / 8) >> (8 * (offset % 8)));
}

// Gives the same bytes as ObjectByte but mixes each word once. Six bytes from offset 13 take bytes
// 5 to 7 of word 1 and then bytes 0 to 2 of word 2. The caller provides room for count bytes at
// out.
void CopyObjectBytes(uint32_t handle, uint64_t offset, uint8_t* out, size_t count) {
  const uint64_t end = offset + count;
  while (offset < end) {
    const uint64_t word = SplitMix64((uint64_t{handle} << 40) + offset / 8);
    for (unsigned i = offset % 8; i < 8 && offset < end; ++i, ++offset)
      *out++ = static_cast<uint8_t>(word >> (8 * i));
  }
}

void AppendObjectBytes(uint32_t handle, uint64_t offset, uint64_t count, std::vector<uint8_t>& out) {
  const size_t at = out.size();
  // Grown before data() is taken, since resizing may move the buffer.
  out.resize(at + count);
  CopyObjectBytes(handle, offset, out.data() + at, count);
}

namespace {

// A picture's objects: a JPG, then RAWs (a camera set to RAW + JPEG).
SimFile CapturedFile(uint32_t handle, bool raw) {
  char name[16];
  // The number is cut to four digits, so the name fits the buffer with its NUL. Handle 10001 is
  // named CAM_0001 again: the handle identifies a picture, not its name.
  std::snprintf(name, sizeof name, "CAM_%04u.%s", handle % 10000, raw ? "RAW" : "JPG");
  return {raw ? "RAW" : "JPG", 0x00010000 | (handle & 0xFFFF),
          (raw ? 25'000'000 : 6'000'000) + uint64_t{handle} * 1024, name,
          raw ? "6000x4000 14-bit" : "6000x4000", handle,
          "20240201T12" + std::to_string(1000 + handle % 9000)};
}

}  // namespace

uint32_t SimCamera::Capture() {
  const CaptureBehaviour& b = faults.capture;
  const size_t held = state.files.size() + state.captured.size();
  // How many objects must go to make room. With the storage exactly at kMostObjects and two
  // objects per capture, over is 2. The sum is compared before subtracting, because the types are
  // unsigned.
  const size_t over = held + b.objects > kMostObjects ? held + b.objects - kMostObjects : 0;
  // Only captured pictures make way, oldest first; when there are fewer of them than over, the
  // stored files still stay.
  const auto removed = state.captured.begin() + static_cast<std::ptrdiff_t>(std::min(over, state.captured.size()));
  // Raised before the erase, while the handles can still be read from the entries.
  for (auto it = state.captured.begin(); it != removed; ++it) Raise({kObjectRemoved, 1, {it->handle}, exchanges});
  state.captured.erase(state.captured.begin(), removed);
  // Kept before the loop advances nextHandle, for the duplicate event and the return value.
  const uint32_t first = state.nextHandle;
  for (uint32_t k = 0; k < b.objects; ++k) {
    const uint32_t handle = state.nextHandle++;
    state.captured.push_back(CapturedFile(handle, k > 0));
    Raise({kObjectAdded, 1, {handle}, exchanges});
  }
  if (b.duplicateAdded) Raise({kObjectAdded, 1, {first}, exchanges});
  // Raised last, so a host has been told of the added objects before it hears that the capture is
  // complete.
  Raise({kCaptureComplete, 0, {}, exchanges});
  return first;
}

uint16_t GetStorageIds(SimCamera&, const Command&, std::vector<uint8_t>& readData) {
  PutArray(readData, std::vector<uint32_t>{kStorageId});
  return kOk;
}

uint16_t GetStorageInfo(SimCamera& camera, const Command& c, std::vector<uint8_t>& readData) {
  // The wildcard for all storages that Select accepts is refused here, since the answer describes
  // one storage.
  if (c.numParams < 1 || c.params[0] != kStorageId) return kInvalidStorageId;
  uint64_t used = 0;
  ForEachObject(camera, [&](const SimFile& file) { used += file.value64; });
  const uint64_t capacity = 64ull << 30;
  PutLe(readData, 4, 2);  // removable RAM
  PutLe(readData, 2, 2);  // generic hierarchical
  PutLe(readData, 0, 2);  // read-write
  PutLe(readData, capacity, 8);
  PutLe(readData, capacity - used, 8);
  // An estimate of pictures left, at 6,000,000 bytes each.
  PutLe(readData, (capacity - used) / 6'000'000, 4);
  PutString(readData, "SD card");
  PutString(readData, "CAMSIM");
  return kOk;
}

uint16_t GetNumObjects(SimCamera& camera, const Command& c, std::vector<uint8_t>&) {
  std::vector<uint32_t> handles;
  const uint16_t code = Select(camera, c, handles);
  // Set only on success, so a refusal does not bring a count with it.
  if (code == kOk) camera.responseParams = {static_cast<uint32_t>(handles.size())};
  return code;
}

uint16_t GetObjectHandles(SimCamera& camera, const Command& c, std::vector<uint8_t>& readData) {
  std::vector<uint32_t> handles;
  const uint16_t code = Select(camera, c, handles);
  if (code == kOk) PutArray(readData, handles);
  return code;
}

uint16_t GetObjectInfo(SimCamera& camera, const Command& c, std::vector<uint8_t>& readData) {
  const SimFile* file = Find(camera, c.params[0]);
  if (!file) return kInvalidObjectHandle;
  readData = ObjectInfo(*file);
  return kOk;
}

uint16_t GetObject(SimCamera& camera, const Command& c, std::vector<uint8_t>& readData) {
  const SimFile* file = Find(camera, c.params[0]);
  if (!file) return kInvalidObjectHandle;
  camera.AnswerContents(file->handle, 0, file->value64, readData);
  return kOk;
}

uint16_t GetPartialObject(SimCamera& camera, const Command& c, std::vector<uint8_t>& readData) {
  if (!camera.state.partialObjects) return kOperationNotSupported;
  const SimFile* file = Find(camera, c.params[0]);
  if (!file) return kInvalidObjectHandle;
  const uint64_t offset = c.params[1], size = file->value64;
  // An offset equal to the size is allowed and yields 0 bytes. This check also keeps size - offset
  // below from wrapping.
  if (offset > size) return kInvalidParameter;
  // Cuts the request to what is left: at offset 90 of 100 bytes, a request for 20 gives 10.
  const uint64_t count = c.params[2] < size - offset ? c.params[2] : size - offset;
  camera.AnswerContents(file->handle, offset, count, readData);
  // Tells the host the length it really gets, which may be less than it asked for.
  camera.responseParams = {static_cast<uint32_t>(count)};
  return kOk;
}

uint16_t GetThumb(SimCamera& camera, const Command& c, std::vector<uint8_t>& readData) {
  const SimFile* file = Find(camera, c.params[0]);
  if (!file) return kInvalidObjectHandle;
  camera.AnswerContents(file->handle | 0x80000000u, 0, kThumbSize, readData);
  return kOk;
}

uint16_t DeleteObject(SimCamera& camera, const Command& c, std::vector<uint8_t>&) {
  const uint32_t handle = c.params[0];
  bool found = false;
  for (auto* list : {&camera.state.files, &camera.state.captured})
    std::erase_if(*list, [&](const SimFile& file) {
      const bool goes = handle == kAll || file.handle == handle;
      found = found || goes;
      return goes;
    });
  // Deleting all succeeds even when nothing was stored; a single unknown handle is an error.
  return found || handle == kAll ? kOk : kInvalidObjectHandle;
}

uint16_t InitiateCapture(SimCamera& camera, const Command& c, std::vector<uint8_t>&) {
  const uint32_t storage = c.numParams > 0 ? c.params[0] : 0, format = c.numParams > 1 ? c.params[1] : 0;
  if (storage != 0 && storage != kStorageId) return kInvalidStorageId;
  if (format != 0 && format != 0x3801) return kFormatUnsupported;
  // The events of the capture are raised inside this call, before the response code is returned.
  camera.Capture();
  return kOk;
}

}  // namespace camsim
