// The simulated camera announcing itself on the local link as a PTP/IP camera does: a
// small multicast DNS responder for one _ptp._tcp instance (PTR, SRV, TXT, A or AAAA),
// with its own encoder and reader (it shares nothing with the host side's querier).
// It announces twice, one second apart, answers the queries that ask for its records
// (by multicast, or to the asker alone when the question wants a unicast reply or comes
// from another port than 5353), and says goodbye (TTL 0) when it stops. It does not
// probe for name conflicts: it is a test bench's camera, on a link of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

class Advertiser {
 public:
  // What it announces: the instance name (UTF-8, 1 to 63 bytes), the port, and the
  // address hosts reach it at (4 bytes IPv4 or 16 bytes IPv6). Its host name is
  // "camsim-PORT.local".
  struct Service {
    std::string instance;
    uint16_t port = 0;
    std::vector<uint8_t> address;
  };

  // The address to announce for a server listening on `listen` (numeric): itself, or
  // 127.0.0.1 for the unspecified address. False when it is not numeric.
  static bool AnnouncedAddress(const std::string& listen, std::vector<uint8_t>& address);

  // Starts announcing: null, with `error` saying why, when the name is not 1 to 63 bytes
  // or no socket on port 5353 in the group can be opened.
  static std::unique_ptr<Advertiser> Start(const Service& service, std::string& error);
  // Says goodbye and stops.
  ~Advertiser();

  Advertiser(const Advertiser&) = delete;
  Advertiser& operator=(const Advertiser&) = delete;

 private:
  explicit Advertiser(const Service& service);
  void Run();
  std::vector<uint8_t> Records(uint16_t id, const std::vector<uint8_t>& questions,
                               uint16_t questionCount, uint32_t ttl, bool cacheFlush) const;
  bool Asked(const uint8_t* query, size_t size, std::vector<uint8_t>& questions,
             uint16_t& count, bool& unicast) const;
  void SendTo(const std::vector<uint8_t>& message, const void* address, int length) const;

  Service service_;
  std::vector<uint8_t> serviceName_, instanceName_, hostName_;
  intptr_t socket_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace camsim
