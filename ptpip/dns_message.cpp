#include "ptpip/dns_message.h"

#include <algorithm>
#include <cstring>

#include "wire/cursor.h"

namespace camptpip::dns {
namespace {

// The host side's one bounded cursor (sticky: a read outside gives 0 and fails every
// later one), read in network order here.
using Cursor = wire::Reader<>;

uint16_t Be16(Cursor& c) {
  const uint16_t high = c.U8();
  return static_cast<uint16_t>(high << 8 | c.U8());
}
uint32_t Be32(Cursor& c) {
  const uint32_t high = Be16(c);
  return high << 16 | Be16(c);
}
bool Ahead(const Cursor& c, size_t count) { return c.ok() && c.left() >= count; }

constexpr uint8_t kPointer = 0xC0;  // a length byte's top bits that make it a pointer

bool Lower(uint8_t a, uint8_t b) {
  auto fold = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; };
  return fold(a) == fold(b);
}

// Reads a (maybe compressed) name at the cursor into `name` and leaves the cursor after
// it: after its first pointer, or its root. Every pointer must point before the run of
// labels it ends (the name's start, or the previous pointer's target), so the targets
// fall strictly and the walk ends: a loop or a forward pointer is malformed.
bool ReadName(Cursor& c, Name& name) {
  name.size = 0;
  Cursor walk = c;
  uint64_t run = walk.offset();
  bool jumped = false;
  for (;;) {
    const uint8_t length = walk.U8();
    if (!walk.ok()) return false;
    if ((length & kPointer) == kPointer) {
      const uint64_t to = static_cast<uint64_t>(length & 0x3F) << 8 | walk.U8();
      if (!walk.ok() || to >= run) return false;
      if (!jumped) c = walk;  // the name ends here, after its first pointer
      jumped = true;
      walk = walk.At(to);
      run = to;
      continue;
    }
    if (length & kPointer) return false;  // 01 and 10: reserved label kinds
    if (name.size + 1u + length > kMaxName) return false;
    name.bytes[name.size++] = length;
    if (length == 0) break;
    walk.Copy(length, name.bytes + name.size);
    if (!walk.ok()) return false;
    name.size = static_cast<uint16_t>(name.size + length);
  }
  if (!jumped) c = walk;
  return true;
}

// One resource record's data, of `size` bytes at the cursor, by its type. False when it
// does not fit its type; types the querier does not use are skipped.
bool ReadData(Cursor& c, size_t size, Record& r, bool& wanted) {
  const uint64_t end = c.offset() + size;
  wanted = true;
  switch (r.type) {
    case kA:
    case kAaaa:
      if (size != (r.type == kA ? 4u : 16u)) return false;
      c.Copy(size, r.address);
      break;
    case kPtr:
      if (!ReadName(c, r.target)) return false;
      break;
    case kSrv:
      c.Skip(4);  // priority, weight
      r.port = Be16(c);
      if (!c.ok() || !ReadName(c, r.target)) return false;
      break;
    case kTxt:
      // Strings of a length byte each, which must end exactly at the record's end; the
      // empty ones are no entry.
      while (c.ok() && c.offset() < end) {
        const uint8_t length = c.U8();
        if (length == 0 || r.txt.size() == kMaxTxtStrings) {
          c.Skip(length);
          continue;
        }
        r.txt.emplace_back(length);
        c.Copy(length, r.txt.back().data());
      }
      break;
    default:
      wanted = false;
      c.Skip(size);
  }
  return c.ok() && c.offset() == end;
}

bool PutName(std::vector<uint8_t>& out, const Name& name) {
  out.insert(out.end(), name.bytes, name.bytes + name.size);
  return true;
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

bool MakeName(std::initializer_list<std::string_view> labels, Name& name) {
  name = {};
  for (std::string_view label : labels) {
    if (label.empty() || label.size() > kMaxLabel || name.size + 1u + label.size() + 1u > kMaxName)
      return false;
    name.bytes[name.size++] = static_cast<uint8_t>(label.size());
    std::memcpy(name.bytes + name.size, label.data(), label.size());
    name.size = static_cast<uint16_t>(name.size + label.size());
  }
  name.bytes[name.size++] = 0;
  return true;
}

bool Prepend(const uint8_t* label, size_t size, const Name& name, Name& out) {
  if (size == 0 || size > kMaxLabel || 1u + size + name.size > kMaxName) return false;
  Name result;
  result.bytes[0] = static_cast<uint8_t>(size);
  std::memcpy(result.bytes + 1, label, size);
  std::memcpy(result.bytes + 1 + size, name.bytes, name.size);
  result.size = static_cast<uint16_t>(1 + size + name.size);
  out = result;
  return true;
}

bool SameName(const Name& a, const Name& b) {
  return a.size == b.size && std::equal(a.bytes, a.bytes + a.size, b.bytes, Lower);
}

bool SplitFirst(const Name& name, std::vector<uint8_t>& label, Name& rest) {
  if (name.size < 2 || name.bytes[0] == 0) return false;
  const size_t length = name.bytes[0];
  label.assign(name.bytes + 1, name.bytes + 1 + length);
  rest = {};
  rest.size = static_cast<uint16_t>(name.size - 1 - length);
  std::memcpy(rest.bytes, name.bytes + 1 + length, rest.size);
  return true;
}

std::string Presentation(const Name& name) {
  std::string text;
  for (size_t at = 0; at < name.size && name.bytes[at] != 0; at += 1u + name.bytes[at]) {
    if (!text.empty()) text += '.';
    for (size_t i = 1; i <= name.bytes[at]; ++i) {
      const uint8_t b = name.bytes[at + i];
      if (b == '.' || b == '\\') {
        text += '\\';
        text += static_cast<char>(b);
      } else if (b < ' ' || b == 0x7F) {
        const char digits[5] = {'\\', char('0' + b / 100), char('0' + b / 10 % 10), char('0' + b % 10), 0};
        text += digits;
      } else {
        text += static_cast<char>(b);
      }
    }
  }
  return text;
}

bool ReadMessage(const uint8_t* data, size_t size, Message& message) {
  message = {};
  if (size > kMaxMessage) return false;
  Cursor c(data, size);
  Message m;
  m.id = Be16(c);
  m.flags = Be16(c);
  const uint32_t questions = Be16(c);
  uint32_t records = 0;
  for (int section = 0; section < 3; ++section) records += Be16(c);  // answer, authority, additional
  if (!c.ok() || !(m.flags & kFlagResponse) || (m.flags & (kOpcodeMask | kRcodeMask))) return false;
  // A count cannot promise more entries than the bytes can hold: a question takes 5 at
  // least, a record 11. Counts that lie are caught here or by the cursor.
  if (questions * 5ull + records * 11ull > size - kHeaderSize) return false;
  Name name;
  for (uint32_t i = 0; i < questions; ++i) {
    if (!ReadName(c, name)) return false;
    c.Skip(4);  // type, class
  }
  for (uint32_t i = 0; i < records; ++i) {
    Record r;
    if (!ReadName(c, r.name)) return false;
    r.type = Be16(c);
    const uint16_t klass = Be16(c);
    r.ttl = Be32(c);
    const uint16_t length = Be16(c);
    if (!Ahead(c, length)) return false;
    r.cacheFlush = (klass & kClassTopBit) != 0;
    bool wanted = false;
    if (!ReadData(c, length, r, wanted)) return false;
    if (wanted && (klass & ~kClassTopBit) == kClassIn && m.records.size() < kMaxRecords)
      m.records.push_back(std::move(r));
  }
  if (!c.ok() || c.offset() != size) return false;
  message = std::move(m);
  return true;
}

size_t WriteQuery(const std::vector<Question>& questions, const std::vector<Record>& known,
                  uint8_t* out, size_t capacity) {
  std::vector<uint8_t> m;
  Put16(m, 0);  // ID: 0 in a multicast query
  Put16(m, 0);  // a standard query
  Put16(m, static_cast<uint16_t>(questions.size()));
  Put16(m, static_cast<uint16_t>(known.size()));
  Put16(m, 0);
  Put16(m, 0);
  for (const Question& q : questions) {
    PutName(m, q.name);
    Put16(m, q.type);
    Put16(m, kClassIn | kClassTopBit);
  }
  for (const Record& r : known) {
    PutName(m, r.name);
    Put16(m, kPtr);
    Put16(m, kClassIn);
    Put16(m, static_cast<uint16_t>(r.ttl >> 16));
    Put16(m, static_cast<uint16_t>(r.ttl));
    Put16(m, r.target.size);
    PutName(m, r.target);
  }
  if (m.size() > capacity || m.size() > kMaxMessage || questions.size() > 0xFFFF || known.size() > 0xFFFF)
    return 0;
  std::copy(m.begin(), m.end(), out);
  return m.size();
}

}  // namespace camptpip::dns
