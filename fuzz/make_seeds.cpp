// make_seeds <corpus directory>: writes each fuzz target's seeds: the simulated camera's
// well-formed answers, and the same answers cut short or with a count inflated, behind
// the control bytes that select the usual buffers and an escape that succeeds.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/camera/sim_camera.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The camera's control bytes: usual buffers, S_OK, no forced count, no failing
// allocation, no stretch.
Bytes CameraControl() { return Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}; }

// The same, but with the n-th task allocation failing.
Bytes FailingAllocation(uint8_t n) {
  return Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, static_cast<uint8_t>(n - 1), 0x00};
}

// The same, but with a long response buffer of `bufferSize` bytes and the response
// stretched to `length` by repeating its last `tail` bytes. The buffer's choice byte 0xC0
// takes its size from the whole range, for the tag-list target from its ordinary one;
// 0xF0 from the whole range for every target (the tag-list target's large class).
Bytes Stretched(uint32_t bufferSize, uint32_t length, uint8_t tail, uint8_t choice = 0xC0) {
  Bytes c{0x00, 0x00, 0x00, choice};
  PutU32(c, bufferSize);
  c.insert(c.end(), {0x00, 0x00, 0x00, 0xC0});
  PutU32(c, length);
  c.push_back(static_cast<uint8_t>(tail - 1));
  return c;
}

// Response code 0x2001 and 28 header bytes, then `readData`.
Bytes Response(const Bytes& readData) {
  Bytes r(30, 0);
  r[0] = 0x01;
  r[1] = 0x20;
  r.insert(r.end(), readData.begin(), readData.end());
  return r;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The start of a tag block of n entries whose last entry, of `type` and `count` with its
// value at `offset`, is to be repeated; len and the checksum are left to the seal.
Bytes TagBlockHead(uint32_t n, uint16_t type, uint32_t count, uint32_t offset) {
  Bytes b;
  PutU32(b, 0);  // len: sealed
  PutU32(b, n);
  b.insert(b.end(), {0x10, 0x00, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8)});
  PutU32(b, count);
  PutU32(b, offset);
  return b;
}

// The simulated camera's whole response to `command`: code, header, read data.
Bytes Answer(camsim::SimCamera& camera, const camsim::Command& command) {
  Bytes readData;
  const uint16_t code = camera.Answer(command, readData);
  Bytes response(30, 0);
  response[0] = static_cast<uint8_t>(code);
  response[1] = static_cast<uint8_t>(code >> 8);
  response.insert(response.end(), readData.begin(), readData.end());
  return response;
}

camsim::Command Read(uint16_t opCode, uint32_t parameter, bool withParameter) {
  camsim::Command c;
  c.opCode = opCode;
  c.nextPhase = 3;
  c.params[0] = parameter;
  c.numParams = withParameter ? 1 : 0;
  return c;
}

void Write(const std::string& directory, const std::string& name, const Bytes& seed) {
  std::ofstream(directory + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

// Writes `answer` behind `control`, whole and in variants a decoder must refuse, as
// files whose names begin with `prefix`.
void WriteVariants(const std::string& directory, const Bytes& control, const Bytes& answer,
                   const std::string& prefix = "") {
  auto seed = [&](const Bytes& response) {
    Bytes s = control;
    s.insert(s.end(), response.begin(), response.end());
    return s;
  };
  Write(directory, prefix + "well-formed", seed(answer));
  for (size_t cut : {answer.size() / 2, answer.size() - 1, size_t{31}})
    Write(directory, prefix + "cut-" + std::to_string(cut),
          seed(Bytes(answer.begin(), answer.begin() + cut)));
  Bytes inflated = answer;
  if (inflated.size() > 38) inflated[38] = 0xFF;  // a count or length at read-data byte 8
  Write(directory, prefix + "inflated", seed(inflated));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus directory>\n");
    return 2;
  }
  const std::string corpus = argv[1];
  camsim::SimCamera camera;

  {  // the data group 1 read, into a record of 0xA5 bytes
    Bytes control = CameraControl();
    control.push_back(0xA5);
    WriteVariants(corpus + "/data_group1_fuzzer", control, Answer(camera, Read(0x9012, 0, false)));
  }
  for (const bool config : {false, true}) {  // the movie group and configuration reads
    Bytes control = CameraControl();
    control.push_back(config ? 1 : 0);
    WriteVariants(corpus + "/tag_list_fuzzer", control,
                  Answer(camera, Read(config ? 0x9035 : 0x9033, 0, false)),
                  config ? "config-" : "movie-");
  }
  {  // the tag-list reads, sealed (choice bit 1) and stretched: the amplifying answers of
     // 1 MiB and 4 KiB, entries counting the whole block; 1,000 entries sharing 1 KiB; and a
     // well-formed answer whose third allocation fails, after a value has been copied
    const std::string tags = corpus + "/tag_list_fuzzer";
    // The large class's seeds, which the replay runs and the fuzzer does not start from
    // (each costs a millisecond where an ordinary input costs microseconds).
    const std::string large = corpus + "/tag_list_fuzzer_large";
    constexpr uint32_t kMiB = 1u << 20;
    // 20 entries of 1 MiB each, 20 MiB asked, 17 MiB allowed (the fewest entries past the
    // bound: the checks' work grows with the table).
    Bytes amplifying = Stretched(30 + kMiB, 30 + kMiB, 12, 0xF0);
    amplifying.push_back(2);  // the movie group, sealed
    Write(large, "movie-amplifying-1MiB",
          Concat(amplifying, Response(TagBlockHead(20, 1, kMiB - 1, 0))));
    // On the ordinary buffer of 4 KiB, every entry counting the whole block: 1.37 MB
    // asked, 1.11 MB allowed.
    constexpr uint32_t k4KiB = 1u << 12;
    Bytes small = Stretched(k4KiB, k4KiB, 12);
    small.push_back(2);
    Write(tags, "movie-amplifying-4KiB",
          Concat(small, Response(TagBlockHead((k4KiB - 30 - 9) / 12, 1, k4KiB - 30 - 1, 0))));
    Bytes shared = Stretched(4096 * 4, 30 + 8 + 12 * 1000 + 1, 12, 0xF0);
    shared.push_back(3);  // the configuration list, sealed
    Write(large, "config-shared-1000x1KiB",
          Concat(shared, Response(TagBlockHead(1000, 7, 1024, 8))));
    Bytes failing = FailingAllocation(3);
    failing.push_back(0);
    Write(tags, "movie-third-allocation-fails",
          Concat(failing, Answer(camera, Read(0x9033, 0, false))));
  }
  {  // focus writes: a LONG entry; SHORT, DOUBLE and ASCII entries; inline values of 1,
     // 2, 3 and 4 bytes; an empty list
    auto entry = [](Bytes& control, uint16_t tag, uint8_t type, uint8_t countChoice) {
      PutU32(control, tag);
      control.push_back(type);
      control.push_back(countChoice);  // a multiple of 4: count = choice / 4
      control.push_back(0);            // a value
    };
    Bytes one = CameraControl();
    one.insert(one.end(), {1, 0});
    entry(one, 0x0010, 4, 4);
    Write(corpus + "/focus_write_fuzzer", "one-long", one);
    Bytes three = CameraControl();
    three.insert(three.end(), {3, 0});
    entry(three, 0x0011, 3, 8);
    entry(three, 0x0012, 12, 8);
    entry(three, 0x0013, 2, 40);
    Write(corpus + "/focus_write_fuzzer", "three", three);
    Bytes inlined = CameraControl();
    inlined.insert(inlined.end(), {4, 0});
    entry(inlined, 0x0014, 1, 4);   // one BYTE
    entry(inlined, 0x0015, 1, 8);   // two
    entry(inlined, 0x0016, 1, 12);  // three
    entry(inlined, 0x0017, 4, 4);   // one LONG
    Write(corpus + "/focus_write_fuzzer", "inline-1-to-4-bytes", inlined);
    Bytes none = CameraControl();
    none.insert(none.end(), {0, 0});
    Write(corpus + "/focus_write_fuzzer", "empty", none);
    Bytes failing = FailingAllocation(1);
    failing.insert(failing.end(), {1, 0});
    entry(failing, 0x0010, 4, 4);
    Write(corpus + "/focus_write_fuzzer", "one-long-allocation-fails", failing);
  }
  {  // the file listing: request 7, capacity 8, movie records, records zero-filled
    Bytes control = CameraControl();
    PutU32(control, 7);
    PutU32(control, 10);  // capacity -2 + 10
    control.push_back(1);
    control.push_back(0);
    WriteVariants(corpus + "/file_listing_fuzzer", control, Answer(camera, Read(0x9036, 7, true)));
  }
  {  // a movie whose name has no NUL within 128 bytes, into records of 0xA5 bytes: the
     // name is left as it was, and reaches the movie record cut to 127 bytes
    Bytes control = CameraControl();
    PutU32(control, 7);
    PutU32(control, 3);  // capacity 1
    control.push_back(1);
    control.push_back(0xA5);
    Bytes block(8, 0);
    PutU32(block, 1);  // k
    PutU32(block, 0);
    PutU32(block, 24), PutU32(block, 0);  // entry 0's offset
    block.insert(block.end(), {'M', 'O', 'V', 0});
    PutU32(block, 3);                      // value32
    PutU32(block, 30), PutU32(block, 0);   // value64
    PutU32(block, 56), PutU32(block, 0);   // name
    PutU32(block, 56 + 130), PutU32(block, 0);  // second text
    block.insert(block.end(), 130, 'N');
    block.insert(block.end(), {'4', 'K', 0});
    Write(corpus + "/file_listing_fuzzer", "movie-name-without-nul", Concat(control, Response(block)));
  }
  return 0;
}
