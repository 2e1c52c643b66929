// nxl_SetCamDataGroupFocus: the caller's list as a TagBlock, the whole block as the data
// phase of a write on the short pair. What cannot be encoded soundly is refused before
// anything is allocated or sent; the encoded block is freed on every path.
#include <limits>

#include "camsdk.h"
#include "core/exchange.h"
#include "core/export.h"
#include "taglists/tag_block.h"

using namespace camsdk;

namespace {

// The data phase length travels as an 8-bit quantity.
constexpr uint64_t kLargestDataPhase = std::numeric_limits<decltype(DataPhase::size)>::max();

}  // namespace

CAMSDK_EXPORT HRESULT nxl_SetCamDataGroupFocus(CamSession* session, const TagEntryList* list) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, list);
    const std::optional<uint64_t> size = TagBlockSize(*list);  // the one pass that sizes it
    if (!size) Fail(E_INVALIDARG);
    // A size beyond 32 bits cannot be encoded (WriteTagBlock's code 14: E_OUTOFMEMORY); one
    // that fits 32 bits but not the 8-bit data phase is refused. Both before anything is
    // allocated.
    if (*size > kLargestTagBlockSize) Fail(E_OUTOFMEMORY);
    if (*size > kLargestDataPhase) Fail(E_INVALIDARG);

    uint8_t* encoded = nullptr;
    const uint32_t error = WriteSizedTagBlock(*list, static_cast<uint32_t>(*size), &encoded);
    const TaskBlock block(encoded);  // freed on every path from here on
    if (error != 0 || !block) Fail(E_OUTOFMEMORY);
    return ExchangeVendorCommand(s, kSetCamDataGroupFocus, std::nullopt,
                                 {block.get(), static_cast<uint8_t>(*size)});
  });
}
