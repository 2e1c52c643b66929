// A tethering host written as a .NET developer writes one: the simulated camera served
// over PTP/IP, a capture started, the new object taken from the camera's ObjectAdded
// event and downloaded into a folder asynchronously with its progress, then its path,
// size and SHA-256 printed. Built with warnings as errors.
//   mono Tether.exe [DIRECTORY]   (with CAMSDK_LIBRARY_DIR naming the libraries' directory)
using System;
using System.IO;
using System.Security.Cryptography;
using System.Threading;
using System.Threading.Tasks;
using Camsdk;

static class Tether {
  const ushort ObjectAdded = 0x4002;

  static async Task<int> RunAsync(string directory, CancellationToken cancellationToken) {
    using (var camera = new SimCamera())
    using (SimServer server = camera.Listen())
    using (var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000))
    using (var session = new CameraSession(transport)) {
      var added = new TaskCompletionSource<uint>();
      EventHandler<CameraEventArgs> onEvent = (sender, e) => {
        if (e.Code == ObjectAdded && e.Parameters.Count > 0) added.TrySetResult(e.Parameters[0]);
      };
      transport.EventReceived += onEvent;
      try {
        session.InitiateCapture();
        Task finished = await Task.WhenAny(added.Task, Task.Delay(10000, cancellationToken));
        if (finished != added.Task) {
          Console.Error.WriteLine("no picture within 10 s");
          return 1;
        }
        uint handle = await added.Task;
        var progress = new Progress<DownloadProgress>(p => {
          if (p.Done == p.Total) Console.WriteLine("{0}", p);
        });
        string path = await session.DownloadToDirectoryAsync(handle, directory, DownloadOptions.Overwrite,
                                                             progress, cancellationToken);
        using (var sha = SHA256.Create())
        using (var file = File.OpenRead(path)) {
          byte[] digest = sha.ComputeHash(file);
          Console.WriteLine("{0} {1} bytes SHA-256 {2}", path, file.Length,
                            BitConverter.ToString(digest).Replace("-", "").ToLowerInvariant());
        }
        return 0;
      } catch (CamsdkIOException e) {
        Console.Error.WriteLine("cannot write into {0}: {1}", e.Path, e.Message);
        return 2;
      } catch (CamsdkException e) {
        Console.Error.WriteLine("{0} failed: {1}", e.Operation, Results.Name(e.Result, e.Operation));
        return 3;
      } finally {
        transport.EventReceived -= onEvent;
      }
    }
  }

  static int Main(string[] args) {
    string directory = args.Length > 0 ? args[0] : Path.GetTempPath();
    using (var cancel = new CancellationTokenSource()) {
      Console.CancelKeyPress += (sender, e) => {
        e.Cancel = true;
        cancel.Cancel();
      };
      return RunAsync(directory, cancel.Token).GetAwaiter().GetResult();
    }
  }
}
