// The banded transfer: WIA calls the data callback with each band; the callback checks
// it, hands it on, and turns any failure into the documented cancel (S_FALSE), keeping
// the reason for the caller. Nothing is thrown across the COM boundary.
#include "wia/transfer.h"


#include "wia/properties.h"

namespace camwia {
namespace {

// The band size asked of WIA: the driver's suggestion within these bounds.
constexpr uint32_t kMinBand = 64 * 1024, kMaxBand = 4 * 1024 * 1024, kDefaultBand = 256 * 1024;

uint32_t BandSize(uint32_t suggested) {
  if (suggested == 0) return kDefaultBand;
  return suggested < kMinBand ? kMinBand : suggested > kMaxBand ? kMaxBand : suggested;
}

class DataCallback final : public Callback<IWiaDataCallback> {
 public:
  DataCallback(const ItemInfo& info, uint32_t band, Receiver& receiver, CamWiaProgress progress,
               void* context)
      : Callback(IID_IWiaDataCallback), size_(info.size), band_(band), receiver_(receiver),
        progress_(progress), context_(context) {}

  HRESULT failure = S_OK;  // why the transfer was stopped from here
  uint32_t failureStep = CAMWIA_STEP_TRANSFER;
  uint64_t received = 0;

  // S_OK to go on; S_FALSE cancels (the documented return).
  HRESULT STDMETHODCALLTYPE BandedDataCallback(LONG message, LONG, LONG, LONG offset, LONG length,
                                               LONG, LONG, BYTE* buffer) override {
    if (FAILED(failure)) return S_FALSE;
    if (message != IT_MSG_DATA) return S_OK;
    // A band is at most the size asked for, follows the one before, and stays within
    // the item's size when it states one.
    if (length < 0 || offset < 0 || static_cast<uint64_t>(offset) != received ||
        static_cast<uint32_t>(length) > band_ || (length > 0 && !buffer) ||
        (size_ != 0 && received + static_cast<uint32_t>(length) > size_))
      return Stop(CAMWIA_E_SIZE, CAMWIA_STEP_TRANSFER);
    if (length == 0) return S_OK;
    uint32_t step = CAMWIA_STEP_TRANSFER;
    const HRESULT taken = receiver_.Take(buffer, static_cast<uint32_t>(length), step);
    if (FAILED(taken)) return Stop(taken, step);
    received += static_cast<uint32_t>(length);
    if (progress_ && progress_(context_, received, size_) != 0)
      return Stop(kStopped, CAMWIA_STEP_TRANSFER);
    return S_OK;
  }

 private:
  HRESULT Stop(HRESULT why, uint32_t step) {
    failure = why;
    failureStep = step;
    return S_FALSE;
  }

  const uint64_t size_;
  const uint32_t band_;
  Receiver& receiver_;
  const CamWiaProgress progress_;
  void* const context_;
};

// The item's medium set to the callback, in its own format: what idtGetBandedData wants.
HRESULT AskForCallback(IWiaItem* item, const ItemInfo& info) {
  Ref<IWiaPropertyStorage> storage;
  const HRESULT hr = Query(item, IID_IWiaPropertyStorage, storage);
  if (FAILED(hr)) return hr;
  PROPSPEC specs[2] = {{PRSPEC_PROPID, {WIA_IPA_TYMED}}, {PRSPEC_PROPID, {WIA_IPA_FORMAT}}};
  PROPVARIANT values[2];
  PropVariantInit(&values[0]);
  PropVariantInit(&values[1]);
  values[0].vt = VT_I4;
  values[0].lVal = TYMED_CALLBACK;
  GUID format = info.format;
  values[1].vt = VT_CLSID;
  values[1].puuid = &format;
  const bool hasFormat = !IsEqualGUID(format, GUID{});
  return storage->WriteMultiple(hasFormat ? 2 : 1, specs, values, WIA_IPA_FIRST);
}

}  // namespace

HRESULT Transfer(IWiaItem* item, const ItemInfo& info, Receiver& receiver,
                 CamWiaProgress progress, void* context, uint32_t& step) {
  step = CAMWIA_STEP_TRANSFER;
  Ref<IWiaDataTransfer> transfer;
  HRESULT hr = Query(item, IID_IWiaDataTransfer, transfer);
  if (FAILED(hr)) return hr;
  hr = AskForCallback(item, info);
  if (FAILED(hr)) return hr;

  const uint32_t band = BandSize(info.bufferSize);
  WIA_DATA_TRANSFER_INFO bands = {};
  bands.ulSize = sizeof bands;
  bands.ulSection = 0;  // WIA's own shared buffer
  bands.ulBufferSize = band;
  bands.bDoubleBuffer = FALSE;
  Ref<DataCallback> callback;
  *callback.Put() = new DataCallback(info, band, receiver, progress, context);
  hr = transfer->idtGetBandedData(&bands, callback.get());
  if (FAILED(callback->failure)) {
    step = callback->failureStep;
    return callback->failure;
  }
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return kStopped;  // cancelled on WIA's side
  if (info.size != 0 && callback->received != info.size) return CAMWIA_E_SIZE;
  step = CAMWIA_STEP_NONE;
  return S_OK;
}

}  // namespace camwia
