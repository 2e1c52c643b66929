// The simulated camera's side of PTP over USB (sim/usb/usb_camera.h), fed what a host
// sends and asks: bulk-out packets (containers whole or in pieces, zero-length packets),
// bulk-in transfers of any size, interrupt-in reads, and the class requests (Cancel,
// Device Reset, Get Device Status, a halt cleared), in any order, against a fresh camera.
// Beyond "no crash": a bulk-in transfer never holds more than was asked for, ends at its
// first short packet, and its packets are whole; the status is 4 bytes.
//
// Input: steps, each a byte whose low 3 bits pick the step and whose high 5 bits (A) its
// size: 0 a bulk-out packet of (A x 256 + the next byte) % 1025 bytes, taken from the
// input; 1 a zero-length packet; 2 a bulk-in transfer of (A + 1) x 64 bytes (A = 31:
// 16 KiB); 3 an interrupt-in read; 4 Cancel Request; 5 Device Reset; 6 Get Device Status;
// 7 the halt cleared.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/camera/camsim_object.h"
#include "sim/usb/usb_camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CamSim sim;
  camsim::UsbCamera usb(sim);
  std::vector<uint8_t> buffer;
  for (size_t at = 0; at < size;) {
    const uint8_t step = data[at] & 7, a = data[at] >> 3;
    ++at;
    switch (step) {
      case 0: {
        const size_t wanted = at < size ? (a * 256u + data[at++]) % 1025u : 0;
        const size_t n = wanted < size - at ? wanted : size - at;
        if (n == 0) break;
        usb.BulkOut(data + at, n);
        at += n;
        break;
      }
      case 1:
        usb.BulkOut(nullptr, 0);
        break;
      case 2: {
        buffer.assign(a == 31 ? 16384 : (a + 1u) * 64u, 0xA5);
        usb.BulkInWanted();
        size_t got = 0;
        bool overflow = false;
        const camsim::UsbCamera::Take take = usb.TakeBulkIn(buffer.data(), buffer.size(), got, overflow);
        if (got > buffer.size()) std::abort();
        if (take == camsim::UsbCamera::Take::kData && got % camsim::kBulkPacket != 0 && got != buffer.size() &&
            overflow)
          std::abort();  // a short packet ends the transfer: nothing comes after it
        break;
      }
      case 3: {
        const auto event = usb.TakeEvent();
        if (event && (event->size() < 12 || event->size() > camsim::kInterruptPacket)) std::abort();
        break;
      }
      case 4:
        usb.CancelRequest(0);
        break;
      case 5:
        usb.DeviceReset();
        break;
      case 6:
        if (usb.DeviceStatus().size() != 4) std::abort();
        break;
      case 7:
        usb.ClearHalt();
        break;
    }
  }
  return 0;
}
