// The standard operations that answer with a dataset: check the arguments, run the
// operation, decode the answer whole, and only then hand it to the caller.
#include "camptp.h"

#include "core/exchange.h"
#include "core/export.h"
#include "core/single_exit.h"
#include "ptp/datasets.h"
#include "ptp/transaction.h"

using camsdk::CheckArguments;
using camsdk::RunOperation;
using wire::NextPhase;
using camptp::Run;

namespace {

// A u32 array answer (storage IDs, object handles) handed over as a block.
HRESULT HandOverU32s(const camsdk::ByteReader& data, uint32_t** items, uint32_t* count) {
  // The count goes into a local and the array into an owning block, so the caller's two outputs
  // are written only after the decode has finished. A decode that fails leaves both as they were,
  // and the block still owns its memory until release() passes it to the caller.
  uint32_t n = 0;
  camsdk::TaskBlock block = camptp::DecodeU32Array(data, n);
  *items = reinterpret_cast<uint32_t*>(block.release());
  *count = n;
  return S_OK;
}

}  // namespace

CAMSDK_EXPORT HRESULT camptp_get_device_info(CamSession* session, CamPtpDeviceInfo** info) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, info);
    // The decoded block is handed out through a cast, so the CamPtpDeviceInfo record has to be the
    // first object its decoder takes. The caller's single CoTaskMemFree on that address then also
    // frees the arrays and texts behind it.
    const auto data = Run(s, {CAMPTP_OP_GET_DEVICE_INFO, {}});
    *info = reinterpret_cast<CamPtpDeviceInfo*>(camptp::DecodeDeviceInfo(data).release());
    return S_OK;
  });
}

CAMSDK_EXPORT int camptp_supports_operation(const CamPtpDeviceInfo* info, uint16_t code) {
  if (!info) return 0;
  // With operationCount 0 the loop never runs, so the operations pointer is not read.
  for (uint32_t i = 0; i < info->operationCount; ++i)
    if (info->operations[i] == code) return 1;
  return 0;
}

CAMSDK_EXPORT HRESULT camptp_get_storage_ids(CamSession* session, uint32_t** ids, uint32_t* count) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, ids, count);
    // The reader returned by Run is a temporary bound to a const reference. It lives until the end
    // of this full expression, which covers the whole decode.
    return HandOverU32s(Run(s, {CAMPTP_OP_GET_STORAGE_IDS, {}}), ids, count);
  });
}

CAMSDK_EXPORT HRESULT camptp_get_storage_info(CamSession* session, uint32_t storageId,
                                              CamPtpStorageInfo* info) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, info);
    // Decoding fills this zeroed local first. The record has many fields, and a malformed one late
    // in the answer must not leave the caller with half a record.
    CamPtpStorageInfo decoded = {};
    camptp::DecodeStorageInfo(Run(s, {CAMPTP_OP_GET_STORAGE_INFO, {storageId}}), decoded);
    *info = decoded;
    return S_OK;
  });
}

CAMSDK_EXPORT HRESULT camptp_get_num_objects(CamSession* session, uint32_t storageId,
                                             uint32_t format, uint32_t parent, uint32_t* count) {
  return RunOperation([&] {
    // This operation has no data phase, so Run's return value is ignored. The count is read from
    // the session's long response buffer, which holds this answer only once Run has returned.
    CamSession& s = CheckArguments(session, count);
    // The count is the response's first parameter.
    Run(s, {CAMPTP_OP_GET_NUM_OBJECTS, {storageId, format, parent}, NextPhase::kNone});
    *count = wire::AnswerParam(camsdk::Response(s, camsdk::Pair::kLong), 0);
    return S_OK;
  });
}

CAMSDK_EXPORT HRESULT camptp_get_object_handles(CamSession* session, uint32_t storageId,
                                                uint32_t format, uint32_t parent,
                                                uint32_t** handles, uint32_t* count) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, handles, count);
    // Storage, format and parent go out in this order with their wildcard values unchanged, so the
    // camera does the selecting.
    return HandOverU32s(Run(s, {CAMPTP_OP_GET_OBJECT_HANDLES, {storageId, format, parent}}),
                        handles, count);
  });
}

CAMSDK_EXPORT HRESULT camptp_get_object_info(CamSession* session, uint32_t handle,
                                             CamPtpObjectInfo* info) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, info);
    CamPtpObjectInfo decoded = {};
    // As with the storage record, *info is assigned only after the whole dataset has decoded.
    camptp::DecodeObjectInfo(Run(s, {CAMPTP_OP_GET_OBJECT_INFO, {handle}}), decoded);
    *info = decoded;
    return S_OK;
  });
}

CAMSDK_EXPORT HRESULT camptp_get_thumb(CamSession* session, uint32_t handle, uint8_t** data,
                                       uint32_t* size) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, data, size);
    const auto thumb = Run(s, {CAMPTP_OP_GET_THUMB, {handle}});
    camsdk::TaskBlock block;
    // An empty thumbnail skips the allocation: release() then gives null, and the call succeeds
    // with size 0. Allocating 0 bytes may return null, which would be mistaken for running out of
    // memory.
    if (thumb.size() != 0) {
      block.reset(static_cast<uint8_t*>(camsdk::TaskAlloc(thumb.size())));
      if (!block) return E_OUTOFMEMORY;
      thumb.Copy(0, thumb.size(), block.get());
    }
    *data = block.release();
    *size = static_cast<uint32_t>(thumb.size());
    return S_OK;
  });
}

CAMSDK_EXPORT HRESULT camptp_delete_object(CamSession* session, uint32_t handle) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session);
    // The second parameter is the object format, where 0 means no restriction. The handle is
    // passed on as given, 0xFFFFFFFF included.
    Run(s, {CAMPTP_OP_DELETE_OBJECT, {handle, 0}, NextPhase::kNone});
    return S_OK;
  });
}

CAMSDK_EXPORT HRESULT camptp_initiate_capture(CamSession* session, uint32_t storageId,
                                              uint32_t format) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session);
    // Success here means only that the camera accepted the command. Nothing waits for the picture,
    // which is announced later by events.
    Run(s, {CAMPTP_OP_INITIATE_CAPTURE, {storageId, format}, NextPhase::kNone});
    return S_OK;
  });
}
