// The standard operations through the C# binding: the DeviceInfo, the objects, and a
// download to a Stream with its progress, stopped by a CancellationToken and by a failing
// stream.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using Camsdk;

static partial class BindingTests {
  // Reports at once, on the downloading thread (Progress<T> would post them elsewhere).
  sealed class Reports : IProgress<DownloadProgress> {
    public readonly List<DownloadProgress> Seen = new List<DownloadProgress>();
    public Action<DownloadProgress> Then;
    public void Report(DownloadProgress value) {
      Seen.Add(value);
      if (Then != null) Then(value);
    }
  }

  sealed class FullStream : MemoryStream {
    public override void Write(byte[] buffer, int offset, int count) { throw new IOException("disk full"); }
  }

  // The first bytes of an object by the simulated camera's rule (sim_camera.h).
  static byte[] ObjectBytes(uint handle, int count) {
    var bytes = new byte[count];
    for (int i = 0; i < count; ++i) {
      ulong x = unchecked(((ulong)handle << 40) + (ulong)(i / 8) + 0x9E3779B97F4A7C15UL);
      x = unchecked((x ^ (x >> 30)) * 0xBF58476D1CE4E5B9UL);
      x = unchecked((x ^ (x >> 27)) * 0x94D049BB133111EBUL);
      x ^= x >> 31;
      bytes[i] = (byte)(x >> (8 * (i % 8)));
    }
    return bytes;
  }

  static void StandardOperations() {
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      var info = camera.DeviceInfo();
      Equal("SIMCAM-1", info.Model, "the model");
      Equal((ushort)100, info.StandardVersion, "the standard version");
      Check(info.Operations.Contains((ushort)0x101B) && info.Operations.Contains((ushort)0x901B),
            "GetPartialObject and the snap among the operations");
      var objects = camera.Objects();
      Equal(5, objects.Count, "five objects");
      Equal("CAM_0001.JPG", objects[0].FileName, "the first object's name");
      Equal(8421376u, objects[0].Size, "its size");
      Equal("", objects[3].FileName, "the object without a name");

      var reports = new Reports();
      var stream = new MemoryStream();
      Equal(7340032L, camera.Download(4, stream, reports), "the bytes downloaded");
      Check(stream.ToArray().Take(1024).SequenceEqual(ObjectBytes(4, 1024)), "the object's bytes");
      Check(reports.Seen.Count > 1 && reports.Seen.Last().Done == 7340032 && reports.Seen.Last().Total == 7340032,
            "progress after each chunk, to the end");

      using (var cancel = new CancellationTokenSource()) {
        var stopping = new Reports { Then = p => cancel.Cancel() };
        var part = new MemoryStream();
        Throws<OperationCanceledException>(() => camera.Download(1, part, stopping, cancellationToken: cancel.Token),
                                           "a cancelled download");
        Equal(1, stopping.Seen.Count, "stopped after the chunk under way");
      }
      Throws<IOException>(() => camera.Download(1, new FullStream()), "a stream that fails");
      Throws<CameraRefusedException>(() => camera.ObjectInfo(77), "an object that is not there");
    }
  }
}
