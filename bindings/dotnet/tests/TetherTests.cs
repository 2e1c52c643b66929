// The tether tracker through the binding: a capture's object handed out once, a capture
// without a picture, and a tracker disposed while its transport raises events. Runs where
// this build's camptp has the tracker.
using System;
using System.IO;
using System.Threading;
using Camsdk;

static partial class BindingTests {
  static void TheTetherHandsOutEachCapturedObjectOnce() {
    try {
      new CameraTether(null).Dispose();
    } catch (EntryPointNotFoundException) {
      Console.WriteLine("  (skipped: this build's camptp has no tether tracker)");
      return;
    }
    string dir = Path.Combine(Path.GetTempPath(), "camsdk-tether-" + Guid.NewGuid());
    Directory.CreateDirectory(dir);
    try {
      using (var sim = new SimCamera())
      using (var server = sim.Listen())
      using (var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000))
      using (var camera = new CameraSession(transport))
      using (var tether = new CameraTether(transport)) {
        int before = camera.Objects().Count;
        tether.Expect(TimeSpan.FromSeconds(10));
        camera.InitiateCapture();
        uint? handle = tether.Next();
        Check(handle != null, "the capture's object");
        if (handle != null) {
          string path = camera.DownloadToDirectory(handle.Value, dir);
          Check(File.Exists(path), "downloaded: " + path);
        }
        Check(tether.Next() == null, "then the capture ends");
        TetherCounts counts = tether.Counts;
        Check(counts.Announced == 1 && counts.Expected == 1 && counts.Completed == 1 &&
                  counts.Queued == 0 && counts.Duplicates == 0,
              string.Format("counts: {0} announced, {1} expected, {2} completed", counts.Announced,
                            counts.Expected, counts.Completed));
        Equal(before + 1, camera.Objects().Count, "one object more");
        tether.Expect(TimeSpan.FromMilliseconds(100));
        var none = Throws<NoPictureException>(() => tether.Next(), "a capture that announced nothing");
        Check(none is TimeoutException && none.Code == ResultCode.PtpNoPicture,
              "CAMPTP_E_NO_PICTURE, a TimeoutException");
      }
      // Disposed while the transport's thread posts events into it.
      using (var sim = new SimCamera())
      using (var server = sim.Listen())
      using (var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000))
      using (var camera = new CameraSession(transport)) {
        sim.FaultNetwork(SimCamera.NetEvents);
        EventHandler<CameraEventArgs> stays = (s, e) => {};
        transport.EventReceived += stays;  // so removing the tracker's does not wait
        for (int round = 0; round < 20; ++round) {
          var tether = new CameraTether(transport);
          camera.SnapCommand(1);
          tether.Dispose();
        }
        camera.SnapCommand(1);
        transport.EventReceived -= stays;
      }
    } finally {
      Directory.Delete(dir, true);
    }
  }
}
