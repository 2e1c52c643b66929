// The C# binding's USB transport against the simulated camera plugged in by camsim-usb:
// listing, opening by address, serial or the first, every read giving what the same
// camera gives in process, and the transport's own failures.
using System;
using System.Collections.Generic;
using System.Linq;
using Camsdk;

static class UsbBindingTest {
  static int checks, failures;

  static void Check(bool ok, string what) {
    ++checks;
    if (ok) return;
    ++failures;
    Console.WriteLine("  FAILED: " + what);
  }

  static T Throws<T>(Action action, string what) where T : Exception {
    try {
      action();
    } catch (T e) {
      ++checks;
      return e;
    } catch (Exception e) {
      Check(false, what + ": threw " + e.GetType().Name);
      return null;
    }
    Check(false, what + ": did not throw");
    return null;
  }

  static bool Same(IReadOnlyList<TagEntry> a, IReadOnlyList<TagEntry> b) {
    return a.Count == b.Count && a.Zip(b, (x, y) => x.Tag == y.Tag && x.Type == y.Type &&
                                           x.Count == y.Count &&
                                           (x.Value ?? new byte[0]).SequenceEqual(y.Value ?? new byte[0]))
                                      .All(same => same);
  }

  static int Main() {
    var devices = UsbTransport.ListDevices();
    Check(devices.Count == 1 && devices[0].Bus == 1 && devices[0].Address == 2 &&
              devices[0].VendorId == 0xFFFF && devices[0].ProductId == 0x5D01,
          "the simulated camera listed");
    Check(devices.Count == 1 && devices[0].Manufacturer == "camsdk" &&
              devices[0].Product == "Simulated camera" && devices[0].Serial == "SIM0001" &&
              devices[0].Ports.SequenceEqual(new byte[] {2}),
          "its strings and port path");

    using (var local = new SimCamera())
    using (var inProcess = new CameraSession(local))
    using (var usb = new UsbTransport())
    using (var overUsb = new CameraSession(usb)) {
      usb.SetTimeout(5000);
      overUsb.SnapCommand(0x1234);
      inProcess.SnapCommand(0x1234);
      Check(overUsb.GetCamDataGrp1().Equals(inProcess.GetCamDataGrp1()), "group 1 read as in process");
      Check(Same(overUsb.ConfigAPI(), inProcess.ConfigAPI()), "configuration list as in process");
      Check(Same(overUsb.GetCamDataGroupMovie(), inProcess.GetCamDataGroupMovie()),
            "movie group as in process");
      Check(overUsb.GetMovieFileInfo(7, 8).Raw.SequenceEqual(inProcess.GetMovieFileInfo(7, 8).Raw),
            "file listing as in process");
      Check(usb.Status == 0, "in sync");
      // The snap's capture events, ObjectAdded and CaptureComplete, and no more.
      var added = usb.ReadEvent(1000);
      var complete = usb.ReadEvent(1000);
      Check(added != null && added.Code == 0x4002 && complete != null && complete.Code == 0x400D,
            "the snap's capture events");
      Check(usb.ReadEvent() == null, "no more events");
      usb.Dispose();
      Throws<ObjectDisposedException>(() => overUsb.SnapCommand(1), "a session on a closed transport");
    }
    using (var byAddress = new UsbTransport(1, 2))
    using (var session = new CameraSession(byAddress))
      session.SnapCommand(1);
    using (var bySerial = new UsbTransport(serial: "SIM0001"))
    using (var session = new CameraSession(bySerial))
      session.SnapCommand(2);
    var none = Throws<TransportException>(() => new UsbTransport(serial: "NONE"), "no such serial");
    if (none != null) Check(none.Code == ResultCode.UsbNoCamera, "CAMUSB_E_NO_CAMERA");
    Throws<InvalidArgumentException>(() => new UsbTransport(bus: 1), "a bus without an address");
    Console.WriteLine("{0} checks, {1} failed", checks, failures);
    return failures == 0 ? 0 : 1;
  }
}
