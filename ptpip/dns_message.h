// Multicast DNS messages as the host's querier reads and writes them: the questions it
// sends, and the answers it reads from anyone on the network. An answer is hostile input:
// it is read through one bounded cursor, every count, label and name is bounded, a
// compression pointer must point back before itself (so no loop and no forward pointer),
// and a message that breaks any rule is refused whole: nothing of it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace camptpip::dns {

inline constexpr uint16_t kPort = 5353;
inline constexpr uint8_t kGroupV4[4] = {224, 0, 0, 251};
inline constexpr uint8_t kGroupV6[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFB};

enum Type : uint16_t { kA = 1, kPtr = 12, kTxt = 16, kAaaa = 28, kSrv = 33 };
inline constexpr uint16_t kClassIn = 1;
// The class's top bit: "unicast response" in a question, "cache flush" in an answer.
inline constexpr uint16_t kClassTopBit = 0x8000;
inline constexpr uint16_t kFlagResponse = 0x8000;
inline constexpr uint16_t kOpcodeMask = 0x7800;
inline constexpr uint16_t kRcodeMask = 0x000F;

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kMaxLabel = 63;
inline constexpr size_t kMaxName = 255;  // in its uncompressed wire form, the root's 0 included
// The largest message read or written (a jumbo Ethernet frame's worth).
inline constexpr size_t kMaxMessage = 9000;
// The records of one message that are kept; further ones are read (checked) and dropped.
inline constexpr size_t kMaxRecords = 64;
// The TXT strings kept of one record (a camera's TXT is a few short strings).
inline constexpr size_t kMaxTxtStrings = 16;

// A name in its uncompressed wire form: labels, each its length and bytes, then 0.
struct Name {
  uint8_t bytes[kMaxName] = {};
  uint16_t size = 0;
};

// `labels` ("_ptp", "_tcp", "local") as a Name; false when a label is empty or too
// long, or the name too long.
bool MakeName(std::initializer_list<std::string_view> labels, Name& name);
// `name` with `label` in front; false when it does not fit.
bool Prepend(const uint8_t* label, size_t size, const Name& name, Name& out);
// Equal as DNS compares names: byte for byte but for ASCII letters' case.
bool SameName(const Name& a, const Name& b);
// The first label's bytes (the instance of "Instance._ptp._tcp.local"), and the name of
// the rest after it; false for the root.
bool SplitFirst(const Name& name, std::vector<uint8_t>& label, Name& rest);
// The name as text: labels joined by '.', a '.' or '\' inside a label escaped with '\',
// controls and DEL as \DDD; no final dot.
std::string Presentation(const Name& name);

struct Record {
  Name name;
  uint16_t type = 0;
  bool cacheFlush = false;
  uint32_t ttl = 0;
  Name target;               // PTR, SRV
  uint16_t port = 0;         // SRV
  uint8_t address[16] = {};  // A (first 4), AAAA
  std::vector<std::vector<uint8_t>> txt;  // TXT: its first kMaxTxtStrings non-empty strings
};

// What an answer holds: its header and the records of the types above in class IN, from
// every section, in order (at most kMaxRecords of them).
struct Message {
  uint16_t id = 0;
  uint16_t flags = 0;
  std::vector<Record> records;
};

// Reads `data` as a response. False, with `message` empty, when it is not a response
// (the QR bit clear, an opcode or rcode other than 0), or is malformed: shorter than its
// counts say, a label longer than 63 bytes or with the reserved top bits 01 or 10, a
// name longer than 255, a compression pointer that does not point before itself, a
// record's data shorter or longer than its type says, a TXT string past its record, or
// bytes left over after the last record. Messages larger than kMaxMessage are refused.
bool ReadMessage(const uint8_t* data, size_t size, Message& message);

struct Question {
  Name name;
  uint16_t type;
};

// A query: `questions`, each asking for a unicast reply (QU), and `known` PTR answers
// (known-answer suppression), written uncompressed into `out`. Its size, or 0 when it
// does not fit kMaxMessage.
size_t WriteQuery(const std::vector<Question>& questions, const std::vector<Record>& known,
                  uint8_t* out, size_t capacity);

}  // namespace camptpip::dns
