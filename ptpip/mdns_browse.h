// One browse for _ptp._tcp cameras as a state machine on a clock it is given: the
// answers it takes, the queries it wants sent, and the cameras found and gone that they
// make. It touches no socket (mdns_socket.h carries its messages), so tests drive it with
// scripted answers and a clock of their own.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ptpip/camptpip.h"
#include "ptpip/dns_message.h"

namespace camptpip {

class Browser {
 public:
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;

  struct Event {
    int what;  // CAMPTPIP_CAMERA_FOUND or CAMPTPIP_CAMERA_GONE
    CamPtpIpCamera camera;
  };

  explicit Browser(Time start);

  // Reads one datagram that arrived at `now` (a malformed one changes nothing) and adds
  // the events it makes to `events`.
  void Take(const uint8_t* data, size_t size, Time now, std::vector<Event>& events);
  // The cameras whose records expired by `now` leave: a goodbye (TTL 0) leaves them one
  // second more, in which an answer with a TTL brings them back.
  void Expire(Time now, std::vector<Event>& events);
  // The query due at `now` into `out`: its size, 0 when none is due.
  size_t Query(Time now, uint8_t* out, size_t capacity);
  // When the browse next needs a turn: a query due, or a camera's records expiring.
  Time NextTurn() const;
  // The browse ends: cameras known but for their TXT are reported now.
  void Finish(std::vector<Event>& events);

 private:
  struct Camera {
    dns::Name name;  // Instance._ptp._tcp.local
    std::vector<uint8_t> instance;
    uint32_t ptrTtl = 0;
    Time ptrSeen, expires;
    bool haveSrv = false, haveTxt = false, reported = false;
    dns::Name target;
    uint16_t port = 0;
    std::vector<std::vector<uint8_t>> txt;
    std::vector<std::array<uint8_t, 4>> v4;
    std::vector<std::array<uint8_t, 16>> v6;
    Time askAt;  // when to ask for what is missing
  };

  void TakePtr(const dns::Record& r, Time now);
  void TakeDetails(const dns::Record& r, Time now);
  void TakeAddress(const dns::Record& r);
  void Leave(size_t index, std::vector<Event>& events);
  Camera* Find(const dns::Name& name);
  static Event Report(int what, const Camera& camera);

  dns::Name service_;  // _ptp._tcp.local
  std::vector<Camera> cameras_;
  Time nextBrowse_;
  Clock::duration interval_;
};

}  // namespace camptpip
