// make_seeds <corpus directory>: writes each fuzz target's seeds: the simulated camera's
// well-formed answers, and the same answers cut short or with a count inflated, behind
// the control bytes that select the usual buffers and an escape that succeeds.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim_camera.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The camera's control bytes: usual buffers, S_OK, no forced count.
Bytes CameraControl() { return Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}; }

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
  {  // focus writes: a LONG entry; SHORT, DOUBLE and ASCII entries; an empty list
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
    Bytes none = CameraControl();
    none.insert(none.end(), {0, 0});
    Write(corpus + "/focus_write_fuzzer", "empty", none);
  }
  {  // the file listing: request 7, capacity 8, movie records, records zero-filled
    Bytes control = CameraControl();
    PutU32(control, 7);
    PutU32(control, 10);  // capacity -2 + 10
    control.push_back(1);
    control.push_back(0);
    WriteVariants(corpus + "/file_listing_fuzzer", control, Answer(camera, Read(0x9036, 7, true)));
  }
  return 0;
}
