// The WIA camera through the binding (Windows only). Here, under Mono on Linux, every
// entry point says that WIA exists only on Windows.
using System;
using System.Collections.Generic;
using Camsdk;

static partial class BindingTests {
  static void WiaIsWindowsOnlyHere() {
    if (Environment.OSVersion.Platform == PlatformID.Win32NT) {
      Console.WriteLine("  (skipped: on Windows the camera's own WIA answers)");
      return;
    }
    Throws<PlatformNotSupportedException>(() => WiaCamera.ListDevices(), "listing");
    Throws<PlatformNotSupportedException>(() => WiaCamera.ListDevices(true), "listing every device");
    Throws<PlatformNotSupportedException>(() => new WiaCamera(), "opening the first camera");
    Throws<PlatformNotSupportedException>(() => new WiaCamera("{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000"),
                                          "opening by ID");
    var e = new WiaException("camwia_download", WiaCamera.ENoItem, 8);
    Check(e.Step == 8 && e.Result == WiaCamera.ENoItem && e.Message.Contains("at step 8 (finding the item)"),
          "a WIA failure names its step: " + e.Message);
  }

  static readonly Dictionary<string, Action> WiaTests = new Dictionary<string, Action> {
    {"WIA is Windows-only here", WiaIsWindowsOnlyHere},
  };
}
