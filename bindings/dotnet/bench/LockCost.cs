// What serialising a CameraSession's calls costs: a snap command through the session
// against its guards alone (the session's lock and the device's SafeHandle reference),
// in the same process. Prints both per call and their ratio; asserts nothing.
//   CAMSDK_LIBRARY_DIR=build/native/bin mono LockCost.exe [ROUNDS]
using System;
using System.Diagnostics;
using Camsdk;

static class LockCost {
  static int Rounds = 200000;

  static double PerCall(Action run) {
    double best = double.MaxValue;
    for (int i = 0; i < 5; ++i) {
      var watch = Stopwatch.StartNew();
      for (int r = 0; r < Rounds; ++r) run();
      best = Math.Min(best, watch.Elapsed.TotalMilliseconds * 1e6 / Rounds);
    }
    return best;
  }

  static void Main(string[] args) {
    if (args.Length > 0) Rounds = int.Parse(args[0]);
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      camera.SnapCommand(1);
      var gate = new object();
      DeviceHandle handle = sim.Handle;
      double call = PerCall(() => camera.SnapCommand(1));
      double guards = PerCall(() => {
        lock (gate) {
          bool held = false;
          handle.DangerousAddRef(ref held);
          if (held) handle.DangerousRelease();
        }
      });
      Console.WriteLine("camera.SnapCommand:                  {0,8:F0} ns a call", call);
      Console.WriteLine("the lock and the device's hold alone: {0,8:F0} ns a call ({1:P1} of the call)",
                        guards, guards / call);
    }
  }
}
