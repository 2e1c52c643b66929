// What the binding's file listing costs beside the C call it makes, in the same process:
// nxl_GetMovieFileInfo called directly on a session record of the same buffer sizes
// (the records' blocks made once), against CameraSession.GetMovieFileInfo (the lock, the
// device's hold, the copy of the answer and the records decoded into objects). The same
// for a snap command, whose call returns nothing to decode. Prints each per call and
// their ratio; asserts nothing.
//   CAMSDK_LIBRARY_DIR=build/native/bin mono ListingCost.exe [ROUNDS]
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using Camsdk;
using Camsdk.Native;

static class ListingCost {
  static int Rounds = 5000;
  const int Capacity = 64;

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int FileInfoFn(IntPtr session, uint request, IntPtr files, int capacity,
                          out int count, IntPtr movies, out IntPtr data, out uint length);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int SnapFn(IntPtr session, ref ushort snap);

  // The best of ten runs of each, taken in turns, so that a busy moment of the machine
  // falls on both alike.
  static void PerCall(Action c, Action binding, out double cBest, out double bindingBest) {
    cBest = bindingBest = double.MaxValue;
    for (int i = 0; i < 10; ++i) {
      cBest = Math.Min(cBest, Time(c));
      bindingBest = Math.Min(bindingBest, Time(binding));
    }
  }
  static double Time(Action run) {
    var watch = Stopwatch.StartNew();
    for (int r = 0; r < Rounds; ++r) run();
    return watch.Elapsed.TotalMilliseconds * 1e6 / Rounds;
  }

  // A session record of the binding's default sizes on device, its blocks kept in blocks.
  static IntPtr Record(IntPtr device, UnmanagedBlock[] blocks) {
    var sizes = new[] {CameraSession.ShortCommandMinimum, CameraSession.ShortResponseMinimum,
                       CameraSession.LongCommandMinimum, CameraSession.LongResponseDefault};
    for (int i = 0; i < 4; ++i) blocks[i] = new UnmanagedBlock(sizes[i]);
    blocks[4] = new UnmanagedBlock(Marshal.SizeOf(typeof(CamSession)));
    var record = new CamSession {
      device = device, hostReserved = new byte[8], shortCommand = blocks[0].Address,
      shortResponse = blocks[1].Address, longCommand = blocks[2].Address,
      longResponse = blocks[3].Address, shortCommandSize = sizes[0], shortResponseSize = sizes[1],
      longCommandSize = sizes[2], longResponseSize = sizes[3]};
    Marshal.StructureToPtr(record, blocks[4].Address, false);
    return blocks[4].Address;
  }

  static T Function<T>(string directory, string op) where T : class {
    IntPtr lib = Libraries.Load(Path.Combine(directory, Libraries.FileName("NEXAL_" + op)));
    return Libraries.Function<T>(lib, "nxl_" + op);
  }

  static void Row(string what, Action cCall, Action bindingCall) {
    double c, binding;
    PerCall(cCall, bindingCall, out c, out binding);
    Console.WriteLine("{0,-22} C call {1,8:F0} ns   binding {2,8:F0} ns   {3,5:F2}x the C call",
                      what, c, binding, binding / c);
  }

  static void Main(string[] args) {
    if (args.Length > 0) Rounds = int.Parse(args[0]);
    string directory = Libraries.FindDirectory(null);
    var blocks = new UnmanagedBlock[5];
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      IntPtr session = Record(sim.Handle.Device, blocks);
      var list = Function<FileInfoFn>(directory, "GetMovieFileInfo");
      var snap = Function<SnapFn>(directory, "SnapCommand");
      int fileSize = Marshal.SizeOf(typeof(FileInfoRecord)), movieSize = Marshal.SizeOf(typeof(MovieInfoRecord));
      using (var files = new UnmanagedBlock(Capacity * fileSize))
      using (var movies = new UnmanagedBlock(Capacity * movieSize)) {
        Func<int> listC = () => {
          int count; IntPtr data; uint length;
          return list(session, 0, files.Address, Capacity, out count, movies.Address, out data, out length);
        };
        if (listC() != 0 || camera.GetMovieFileInfo(0, Capacity).Count != 5)
          throw new Exception("the listing failed");
        Row("file listing", () => listC(), () => camera.GetMovieFileInfo(0, Capacity));
        ushort value = 1;
        Row("snap command", () => snap(session, ref value), () => camera.SnapCommand(1));
      }
    }
    foreach (var block in blocks) block.Dispose();
  }
}
