// Each class's native entry, called from the installed package with nothing set: every
// library its API loads must be in the package's runtime folder (a DllNotFoundException
// or EntryPointNotFoundException fails), and the assembly carries the SDK's version.
//   mono camsdk_every_entry.exe <version>
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using Camsdk;

static class EveryEntry {
  static int Main(string[] args) {
    int failures = 0;
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      var entries = new Dictionary<string, Action> {
        {"the ten operations (NEXAL_*)", () => {
           camera.SnapCommand(0x0102);
           camera.SetCamClockAdj(new CamClockAdj());
           camera.SetCamDataGrp1(camera.GetCamDataGrp1());
           camera.SetCamDataGrp2(new CamDataGrp2 {Field = new byte[16]});
           camera.SetCamDataGrp4(new CamDataGrp4 {Field11 = new byte[6]});
           camera.GetCamDataGroupMovie();
           camera.SetCamDataGroupFocus(camera.ConfigAPI().Take(1).ToList());
           camera.GetMovieFileInfo();
         }},
        {"the standard operations (camptp)", () => camera.DeviceInfo()},
        {"the PTP/IP transport (camptpip)", () => PtpIpTransport.DefaultIdentity()},
        {"the USB transport (camusb)", () => {
           try {
             UsbTransport.ListDevices();
           } catch (TransportException) {  // no USB on this machine: camusb's own answer
           }
         }},
      };
      foreach (var entry in entries) {
        try {
          entry.Value();
          Console.WriteLine("loaded: {0}", entry.Key);
        } catch (Exception e) {
          Console.WriteLine("FAILED: {0}: {1}", entry.Key, e);
          ++failures;
        }
      }
    }
    var assembly = typeof(CameraSession).Assembly;
    string file = FileVersionInfo.GetVersionInfo(assembly.Location).FileVersion;
    if (assembly.GetName().Version.ToString() != args[0] || file != args[0]) {
      Console.WriteLine("FAILED: Camsdk.dll is version {0}, file version {1}; the SDK is {2}",
                        assembly.GetName().Version, file, args[0]);
      ++failures;
    }
    Console.WriteLine("{0} entries failed", failures);
    return failures == 0 ? 0 : 1;
  }
}
