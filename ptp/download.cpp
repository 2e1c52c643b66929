// Downloads: GetPartialObject in chunks that fit the long response buffer, or GetObject
// for a camera without it, each chunk handed on as it arrives.
#include "ptp/download.h"

#include "core/export.h"
#include "core/single_exit.h"
#include "ptp/datasets.h"
#include "ptp/transaction.h"

namespace camptp {
namespace {

// The chunk size a request asks for: the host's, bounded by what the long response buffer
// holds.
uint32_t ChunkSize(const CamSession& session, uint32_t asked) {
  const uint32_t capacity = ReadCapacity(session);
  return asked == 0 || asked > capacity ? capacity : asked;
}

// Before each request: the host's stop flag, then the deadline.
void CheckGoOn(const Plan& plan) {
  CheckStop(plan);
  if (plan.hasDeadline && std::chrono::steady_clock::now() >= plan.deadline)
    camsdk::Fail(CAMPTP_E_DEADLINE);
}

// One request of the download: its read data, or a failure raised. A request that fails
// once the host has asked to stop (and told the transport to give up its wait) was
// stopped: CAMPTP_E_STOPPED, whatever the transport made of it.
HRESULT Request(CamSession& session, const Command& command, const Plan& plan, ByteReader& data) {
  const HRESULT hr = Exchange(session, command, data);
  if (FAILED(hr)) CheckStop(plan);
  return hr;
}

// Hands `size` bytes of the answer's read data from offset `from` (E_CAM_MALFORMED for
// bytes it does not hold) to the sink, and tells the progress callback.
void Deliver(const ByteReader& data, Sink& sink, uint32_t from, uint32_t size, uint64_t done,
             uint64_t total, const Plan& plan) {
  if (!sink.Take(data.Bytes(from, size).data(), size)) camsdk::Fail(CAMPTP_E_STOPPED);
  if (plan.progress) plan.progress(plan.context, done, total);
}

// The whole object by GetObject, when it fits, handed on in chunks of at most `chunk`
// bytes: a sink sized by the chunk size never gets more.
void WholeObject(CamSession& session, uint32_t handle, uint32_t size, uint32_t chunk, Sink& sink,
                 const Plan& plan) {
  if (size > ReadCapacity(session)) camsdk::Fail(CAMPTP_E_TOO_LARGE);
  ByteReader data(nullptr, 0);
  camsdk::Require(Request(session, {CAMPTP_OP_GET_OBJECT, {handle}}, plan, data));
  if (data.size() != size) camsdk::Fail(E_CAM_MALFORMED);
  for (uint32_t done = 0; done < size;) {
    const uint32_t n = size - done < chunk ? size - done : chunk;
    Deliver(data, sink, done, n, done + n, size, plan);
    done += n;
    if (done < size) CheckStop(plan);
  }
}

}  // namespace

void CheckStop(const Plan& plan) {
  // Another thread sets the flag: an atomic load (a volatile one alone is a race).
  if (plan.stop && __atomic_load_n(plan.stop, __ATOMIC_ACQUIRE) != 0) camsdk::Fail(CAMPTP_E_STOPPED);
}

Plan ReadOptions(const CamPtpDownloadOptions* options) {
  Plan plan;
  if (!options) return plan;
  if (options->size != sizeof(CamPtpDownloadOptions)) camsdk::Fail(E_INVALIDARG);
  plan.flags = options->flags;
  plan.chunkSize = options->chunkSize;
  plan.hasDeadline = options->deadlineMs != 0;
  plan.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options->deadlineMs);
  plan.progress = options->progress;
  plan.context = options->context;
  plan.stop = options->stop;
  return plan;
}

uint32_t AnnouncedSize(CamSession& session, uint32_t handle) {
  CamPtpObjectInfo info = {};
  DecodeObjectInfo(Run(session, {CAMPTP_OP_GET_OBJECT_INFO, {handle}}), info);
  return info.compressedSize;
}

void Download(CamSession& session, uint32_t handle, uint32_t size, const Plan& plan, Sink& sink) {
  const uint32_t chunk = ChunkSize(session, plan.chunkSize);
  if (chunk == 0) camsdk::Fail(E_FAIL);  // no room for read data: the pair is unusable
  uint64_t done = 0;
  // The last request asks for one byte beyond the announced end, when the chunk has room:
  // a camera that holds more than it announced then shows it.
  for (;;) {
    CheckGoOn(plan);
    const uint64_t remaining = size - done;
    const uint32_t ask = remaining + 1 < chunk ? static_cast<uint32_t>(remaining + 1) : chunk;
    ByteReader data(nullptr, 0);
    const HRESULT hr = Request(
        session, {CAMPTP_OP_GET_PARTIAL_OBJECT, {handle, static_cast<uint32_t>(done), ask}}, plan, data);
    if (hr == CAM_DEVICE_RESULT(wire::kOperationNotSupported) && done == 0)
      return WholeObject(session, handle, size, chunk, sink, plan);
    camsdk::Require(hr);
    if (data.size() > remaining || data.size() > ask) camsdk::Fail(E_CAM_MALFORMED);  // more
    if (data.size() == 0) {
      if (remaining != 0) camsdk::Fail(E_CAM_MALFORMED);  // fewer bytes than announced
      return;
    }
    done += data.size();
    Deliver(data, sink, 0, static_cast<uint32_t>(data.size()), done, size, plan);
    // Done, once a request has asked beyond the end; otherwise one more asks for a byte
    // there, which the camera must not have.
    if (done == size && ask > remaining) return;
  }
}

}  // namespace camptp

namespace {

class CallbackSink final : public camptp::Sink {
 public:
  CallbackSink(CamPtpSink sink, void* context) : sink_(sink), context_(context) {}
  bool Take(const uint8_t* bytes, uint32_t size) override { return sink_(context_, bytes, size) == 0; }

 private:
  CamPtpSink sink_;
  void* context_;
};

HRESULT DownloadToSink(CamSession* session, uint32_t handle, const camptp::Plan& plan, CamPtpSink sink) {
  CamSession& s = camsdk::CheckArguments(session, reinterpret_cast<const void*>(sink));
  if (plan.flags != 0) return E_INVALIDARG;
  camptp::CheckStop(plan);
  CallbackSink to(sink, plan.context);
  camptp::Download(s, handle, camptp::AnnouncedSize(s, handle), plan, to);
  return S_OK;
}

}  // namespace

CAMSDK_EXPORT HRESULT camptp_download(CamSession* session, uint32_t handle, uint32_t chunkSize,
                                      CamPtpSink sink, CamPtpProgress progress, void* context) {
  return camsdk::RunOperation([&] {
    camptp::Plan plan;
    plan.chunkSize = chunkSize, plan.progress = progress, plan.context = context;
    return DownloadToSink(session, handle, plan, sink);
  });
}

CAMSDK_EXPORT HRESULT camptp_download_ex(CamSession* session, uint32_t handle,
                                         const CamPtpDownloadOptions* options, CamPtpSink sink) {
  return camsdk::RunOperation([&] {
    return DownloadToSink(session, handle, camptp::ReadOptions(options), sink);
  });
}
