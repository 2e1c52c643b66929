// camptpip_discover (camptpip.h): the SDK's own one-shot multicast DNS querier, a
// Browser over MdnsSockets, until its time is up or the host says stop.
#include <algorithm>
#include <vector>

#include "ptpip/camptpip.h"
#include "ptpip/dns_message.h"
#include "ptpip/mdns_browse.h"
#include "ptpip/mdns_socket.h"
#include "transport/device_shell.h"

namespace camptpip {
namespace {

using Clock = Browser::Clock;

// Hands the events to the host in order; true when it said stop.
bool Deliver(std::vector<Browser::Event>& events, CamPtpIpDiscoverCallback callback, void* context) {
  bool stop = false;
  // The loop has no break: after a stop the remaining events are passed over uncalled, and the
  // clear below drops them.
  for (const Browser::Event& e : events)
    if (!stop) stop = callback(context, e.what, &e.camera) == CAMPTPIP_DISCOVER_STOP;
  events.clear();
  return stop;
}

HRESULT OwnQuerier(Clock::time_point end, CamPtpIpDiscoverCallback callback, void* context) {
  MdnsSockets sockets;
  if (!sockets.Open()) return CAMPTPIP_E_NO_NETWORK;
  Browser browser(Clock::now());
  // One byte beyond kMaxMessage leaves room for an oversized datagram to show its excess:
  // ReadMessage refuses 9001 bytes, where a cut 9000 would pass its size check.
  std::vector<uint8_t> query(dns::kMaxMessage), answer(dns::kMaxMessage + 1);
  std::vector<Browser::Event> events;
  bool sentOnce = false;
  for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
    if (const size_t n = browser.Query(now, query.data(), query.size())) {
      const bool sent = sockets.Send(query.data(), n);
      // Only a failure of the first query ends the search; after one has gone out, a failed send
      // is ignored and listening goes on.
      if (!sent && !sentOnce) return CAMPTPIP_E_NO_NETWORK;
      sentOnce = true;
    }
    size_t got = 0;
    // Waits no later than the browser's next turn, so a query or expiry that falls due is not held
    // up by a quiet network.
    if (sockets.Receive(answer.data(), answer.size(), got, std::min(end, browser.NextTurn())))
      browser.Take(answer.data(), got, Clock::now(), events);
    browser.Expire(Clock::now(), events);
    if (Deliver(events, callback, context)) return S_OK;
  }
  // The time is up, so a stop returned for these last events changes nothing.
  browser.Finish(events);
  Deliver(events, callback, context);
  return S_OK;
}

}  // namespace
}  // namespace camptpip

extern "C" HRESULT camptpip_discover(uint32_t timeoutMs, uint32_t flags,
                                     CamPtpIpDiscoverCallback callback, void* context) {
  // The flag is only validated: 0 and CAMPTPIP_DISCOVER_OWN_QUERIER run the same querier.
  if (!callback || (flags & ~CAMPTPIP_DISCOVER_OWN_QUERIER) != 0) return E_INVALIDARG;
  const auto end = camptpip::Clock::now() +
                   std::chrono::milliseconds(camtransport::OrDefault(timeoutMs, CAMPTPIP_DEFAULT_DISCOVER_MS));
  return camtransport::Guarded([&] { return camptpip::OwnQuerier(end, callback, context); });
}
