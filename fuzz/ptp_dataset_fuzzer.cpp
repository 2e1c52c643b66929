// The standard operations' dataset decoders (ptp/datasets.h), fed a camera's answer: one
// target each for DeviceInfo, ObjectInfo and DevicePropDesc (PTP_DATASET picks it). Beyond
// "no crash and no read outside the answer" (ASan, with the answer in a block of its
// exact size), it checks that a refused answer leaves nothing allocated, and that an
// accepted one points only inside its one block: every array and every text (its NUL
// included) lies between the block's start and its end.
//
// Input: a byte choosing which task allocation fails (0: none), then the answer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/single_exit.h"
#include "ptp/datasets.h"
#include "testing/test_allocator.h"

namespace {

struct Span {
  const uint8_t* begin;
  const uint8_t* end;
  bool Holds(const void* p, size_t size) const {
    const auto* at = static_cast<const uint8_t*>(p);
    return size == 0 || (at >= begin && at <= end && size <= static_cast<size_t>(end - at));
  }
  bool HoldsText(const char* text) const {
    if (!Holds(text, 1)) return false;
    return std::memchr(text, 0, static_cast<size_t>(end - reinterpret_cast<const uint8_t*>(text))) != nullptr;
  }
};

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

size_t BlockSize() { return static_cast<size_t>(camsdk_test_alloc_bytes()); }

[[maybe_unused]] void CheckValue(const Span& block, const CamPtpValue& v) {
  const camptp::DataType type = camptp::DescribeType(v.dataType);
  Require(type.known);
  if (type.isString) {
    Require(block.HoldsText(static_cast<const char*>(v.data)));
    Require(std::strlen(static_cast<const char*>(v.data)) == v.count);
  } else {
    Require(block.Holds(v.data, size_t{type.size} * v.count));
  }
}

[[maybe_unused]] void Check(const uint8_t* memory) {
  const Span block{memory, memory + BlockSize()};
#if PTP_DATASET == 1
  const auto& info = *reinterpret_cast<const CamPtpDeviceInfo*>(memory);
  for (const char* text : {info.vendorExtensionDesc, info.manufacturer, info.model, info.deviceVersion,
                           info.serialNumber})
    Require(block.HoldsText(text));
  Require(block.Holds(info.operations, 2ull * info.operationCount));
  Require(block.Holds(info.events, 2ull * info.eventCount));
  Require(block.Holds(info.properties, 2ull * info.propertyCount));
  Require(block.Holds(info.captureFormats, 2ull * info.captureFormatCount));
  Require(block.Holds(info.imageFormats, 2ull * info.imageFormatCount));
#elif PTP_DATASET == 3
  const auto& desc = *reinterpret_cast<const CamPtpPropertyDesc*>(memory);
  CheckValue(block, desc.factoryDefault);
  CheckValue(block, desc.current);
  if (desc.form == CAMPTP_FORM_RANGE)
    for (const CamPtpValue* v : {&desc.rangeMin, &desc.rangeMax, &desc.rangeStep}) CheckValue(block, *v);
  Require(block.Holds(desc.values, sizeof(CamPtpValue) * desc.valueCount));
  for (uint32_t i = 0; i < desc.valueCount; ++i) CheckValue(block, desc.values[i]);
#else
  (void)memory;
  (void)block;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> answer(data + 1, data + size);  // exactly as long as sent
  const camsdk::ByteReader read(answer.empty() ? nullptr : answer.data(), answer.size());
  camsdk_test_alloc_reset(data[0]);
  const int64_t live = camsdk_test_alloc_live();
  const HRESULT hr = camsdk::RunOperation([&]() -> HRESULT {
#if PTP_DATASET == 2
    CamPtpObjectInfo info;
    camptp::DecodeObjectInfo(read, info);
    for (const char* text : {info.filename, info.captureDate, info.modificationDate, info.keywords})
      Require(std::memchr(text, 0, CAMPTP_TEXT_SIZE) != nullptr);
#else
    camsdk::TaskBlock block = PTP_DATASET == 1 ? camptp::DecodeDeviceInfo(read) : camptp::DecodePropertyDesc(read);
    Check(block.get());
    camsdk_test_free(block.release());
#endif
    return S_OK;
  });
  Require(hr == S_OK || hr == E_CAM_MALFORMED || hr == E_OUTOFMEMORY);
  Require(camsdk_test_alloc_live() == live);  // nothing held, whatever the answer
  return 0;
}
