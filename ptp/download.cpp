// Downloads: GetPartialObject in chunks that fit the long response buffer, or GetObject
// for a camera without it, each chunk handed on as it arrives.
#include "download.h"

#include "datasets.h"
#include "export.h"
#include "single_exit.h"
#include "transaction.h"

namespace camptp {
namespace {

constexpr uint16_t kOperationNotSupported = 0x2005;

// The chunk size a request asks for: the host's, bounded by what the long response buffer
// holds.
uint32_t ChunkSize(const CamSession& session, uint32_t asked) {
  const uint32_t capacity = ReadCapacity(session);
  return asked == 0 || asked > capacity ? capacity : asked;
}

// Hands the read data of the latest answer on the long pair (`chunk`, which Transact bounded
// to the bytes that arrived) to the sink, and tells the progress callback.
void Deliver(CamSession& session, Sink& sink, const ByteReader& chunk, uint64_t done, uint64_t total,
             CamPtpProgress progress, void* context) {
  const uint8_t* bytes = session.longResponse + CAM_RESPONSE_HEADER_SIZE;
  if (!sink.Take(bytes, static_cast<uint32_t>(chunk.size()))) camsdk::Fail(CAMPTP_E_STOPPED);
  if (progress) progress(context, done, total);
}

// The whole object by GetObject, when it fits.
void WholeObject(CamSession& session, uint32_t handle, uint32_t size, Sink& sink,
                 CamPtpProgress progress, void* context) {
  if (size > ReadCapacity(session)) camsdk::Fail(CAMPTP_E_TOO_LARGE);
  const ByteReader data = Run(session, {CAMPTP_OP_GET_OBJECT, {handle}});
  if (data.size() != size) camsdk::Fail(E_CAM_MALFORMED);
  Deliver(session, sink, data, size, size, progress, context);
}

}  // namespace

uint32_t AnnouncedSize(CamSession& session, uint32_t handle) {
  CamPtpObjectInfo info = {};
  DecodeObjectInfo(Run(session, {CAMPTP_OP_GET_OBJECT_INFO, {handle}}), info);
  return info.compressedSize;
}

void Download(CamSession& session, uint32_t handle, uint32_t size, uint32_t chunkSize, Sink& sink,
              CamPtpProgress progress, void* context) {
  const uint32_t chunk = ChunkSize(session, chunkSize);
  if (chunk == 0) camsdk::Fail(E_FAIL);  // no room for read data: the pair is unusable
  uint64_t done = 0;
  // The last request asks for one byte beyond the announced end, when the chunk has room:
  // a camera that holds more than it announced then shows it.
  for (;;) {
    const uint64_t remaining = size - done;
    const uint32_t ask = remaining + 1 < chunk ? static_cast<uint32_t>(remaining + 1) : chunk;
    ByteReader data(nullptr, 0);
    const HRESULT hr = Transact(
        session, {CAMPTP_OP_GET_PARTIAL_OBJECT, {handle, static_cast<uint32_t>(done), ask}}, data);
    if (hr == CAM_DEVICE_RESULT(kOperationNotSupported) && done == 0)
      return WholeObject(session, handle, size, sink, progress, context);
    camsdk::Require(hr);
    if (data.size() > remaining || data.size() > ask) camsdk::Fail(E_CAM_MALFORMED);  // more
    if (data.size() == 0) {
      if (remaining != 0) camsdk::Fail(E_CAM_MALFORMED);  // fewer bytes than announced
      return;
    }
    done += data.size();
    Deliver(session, sink, data, done, size, progress, context);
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

}  // namespace

CAMSDK_EXPORT HRESULT camptp_download(CamSession* session, uint32_t handle, uint32_t chunkSize,
                                      CamPtpSink sink, CamPtpProgress progress, void* context) {
  return camsdk::RunOperation([&] {
    CamSession& s = camsdk::CheckArguments(session, reinterpret_cast<const void*>(sink));
    CallbackSink to(sink, context);
    camptp::Download(s, handle, camptp::AnnouncedSize(s, handle), chunkSize, to, progress, context);
    return S_OK;
  });
}
