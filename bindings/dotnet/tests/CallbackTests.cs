// Callbacks misused, row by row: a download's progress or stream that calls its own
// session, throws, or cancels; event handlers that throw, add and remove handlers on the
// transport's thread, or belong to a transport that is only collected. Each row ends
// with the session whole and nothing of the download left behind.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Camsdk;

static partial class BindingTests {
  const uint Chunk = 65536;  // object 1 (8,421,376 bytes) comes in 129 chunks of it

  // A progress that runs an action on the downloading thread at its first report.
  sealed class OnFirst : IProgress<DownloadProgress> {
    readonly Action act;
    public int Reports;
    public OnFirst(Action act) { this.act = act; }
    public void Report(DownloadProgress value) {
      if (++Reports == 1) act();
    }
  }

  // A stream that counts the chunks it takes and runs an action at the first.
  sealed class Counting : MemoryStream {
    readonly Action act;
    public int Writes;
    public Counting(Action act = null) { this.act = act; }
    public override void Write(byte[] buffer, int offset, int count) {
      base.Write(buffer, offset, count);
      if (++Writes == 1 && act != null) act();
    }
  }

  sealed class Mine : Exception {
    public Mine() : base("the callback's own") {}
  }

  // Each row: what the callback does to the camera's session; the exception the download
  // then throws (its type, and for the throwing rows the very object thrown).
  static readonly Dictionary<string, Func<CameraSession, Action>> Reentries =
      new Dictionary<string, Func<CameraSession, Action>> {
    {"a call", c => () => c.SnapCommand(1)},
    {"a property", c => () => { var unused = c.LastResponseLength; }},
    {"a resize", c => () => c.LongResponseSize = 4096},
    {"the device changed", c => () => c.Device = null},
    {"Dispose", c => c.Dispose},
    {"a nested download", c => () => c.Download(2, new MemoryStream())},
  };

  static void CheckStopped(CameraSession camera, Exception thrown, Type expected, Counting stream,
                           string what) {
    Check(thrown != null && thrown.GetType() == expected,
          what + ": " + expected.Name + " expected, got " + thrown);
    if (expected == typeof(InvalidOperationException) && thrown != null)
      Check(thrown.Message.Contains("a callback may not call the session that is running it"),
            what + ": the message says why: " + thrown.Message);
    if (stream != null) Check(stream.Writes <= 2, what + ": stopped at the next chunk, not after " + stream.Writes);
    camera.SnapCommand(5);  // the session is whole, and its lock free
  }

  static void CallbacksThatCallTheirSessionAreRefused() {
    foreach (var row in Reentries)
      foreach (var viaStream in new[] {false, true}) {
        string what = row.Key + (viaStream ? " from the stream" : " from progress");
        using (var sim = new SimCamera())
        using (var camera = new CameraSession(sim)) {
          Action reenter = row.Value(camera);
          var stream = new Counting(viaStream ? reenter : null);
          Exception thrown = null;
          try {
            camera.Download(1, stream, viaStream ? null : new OnFirst(reenter), Chunk);
          } catch (Exception e) {
            thrown = e;
          }
          CheckStopped(camera, thrown, typeof(InvalidOperationException), stream, what);
        }
      }
  }

  static void CallbackExceptionsStopTheDownloadAndAreThrownAsThrown() {
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      var cases = new Dictionary<string, Func<Exception, Counting, Func<long>>> {
        {"progress throws", (mine, s) => () => camera.Download(1, s, new OnFirst(() => { throw mine; }), Chunk)},
        {"the stream throws", (mine, s) => () => camera.Download(1, new Counting(() => { throw mine; }), null, Chunk)},
        {"progress throws in DownloadAsync", (mine, s) => () =>
            camera.DownloadAsync(1, s, new OnFirst(() => { throw mine; })).GetAwaiter().GetResult()},
      };
      foreach (var c in cases) {
        var mine = new Mine();
        var stream = new Counting();
        Exception thrown = null;
        try { c.Value(mine, stream)(); } catch (Exception e) { thrown = e; }
        Check(ReferenceEquals(thrown, mine), c.Key + ": the callback's exception itself, got " + thrown);
        Check(thrown != null && thrown.StackTrace != null && thrown.StackTrace.Contains("OnFirst") ||
                  c.Key.Contains("stream"),
              c.Key + ": its stack as thrown: " + (thrown == null ? "" : thrown.StackTrace));
        Check(stream.Writes <= 2 || c.Key.Contains("Async") && stream.Writes <= 17,
              c.Key + ": stopped early, " + stream.Writes + " chunks");
        camera.SnapCommand(5);
      }
      // A cancellation from another thread is seen at the next chunk.
      using (var cancel = new CancellationTokenSource()) {
        int atCancel = -1;
        var stream = new Counting();
        var progress = new OnFirst(() => {
          var other = new Thread(() => cancel.Cancel());
          other.Start();
          other.Join();
          atCancel = stream.Writes;
        });
        Throws<OperationCanceledException>(
            () => camera.Download(1, stream, progress, Chunk, cancellationToken: cancel.Token),
            "a cancelled download");
        Check(stream.Writes - atCancel <= 1, "no chunk after the next: " + stream.Writes + " after " + atCancel);
        var task = camera.DownloadAsync(1, new MemoryStream(), null, cancel.Token);
        Check(WaitCancelled(task), "DownloadAsync with a cancelled token is cancelled");
      }
    }
  }

  static bool WaitCancelled(Task task) {
    try { task.Wait(10000); } catch (AggregateException) {}
    return task.IsCanceled;
  }

  // Into a directory: stopped by an exception, a cancellation or a refused call, or
  // failing for the directory's sake, nothing is left but what was there; each cause of
  // a file that cannot be written is an IOException of its own with the directory.
  static void DirectoryDownloadsLeaveNothingWhenStopped() {
    string dir = Path.Combine(Path.GetTempPath(), "camsdk-dotnet-" + Guid.NewGuid());
    Directory.CreateDirectory(dir);
    try {
      using (var sim = new SimCamera())
      using (var camera = new CameraSession(sim)) {
        string path = camera.DownloadToDirectory(4, dir);
        Equal(Path.Combine(dir, "object-4"), path, "the final path (the object has no name)");
        Equal(7340032L, new FileInfo(path).Length, "the whole object");
        Check(File.ReadAllBytes(path).Take(1024).SequenceEqual(ObjectBytes(4, 1024)), "its bytes");
        var exists = Throws<FileExistsException>(() => camera.DownloadToDirectory(4, dir), "a file of that name");
        if (exists != null) {
          Equal(ResultCode.PtpFileExists, exists.Code, "CAMPTP_E_FILE_EXISTS");
          Equal(dir, exists.Path, "the directory");
          Check(exists.Message.Contains("CAMPTP_E_FILE_EXISTS") && exists.Message.Contains(dir),
                "named, with the directory: " + exists.Message);
        }
        var causes = new Dictionary<string, KeyValuePair<string, Type>> {
          {"a directory that does not exist", new KeyValuePair<string, Type>(
               Path.Combine(dir, "missing"), typeof(DownloadDirectoryNotFoundException))},
          {"a file for a directory", new KeyValuePair<string, Type>(
               Path.Combine(dir, "object-4"), typeof(NotADirectoryException))}};
        foreach (var c in causes) {
          Exception got = null;
          try { camera.DownloadToDirectory(4, c.Value.Key); } catch (Exception e) { got = e; }
          Check(got != null && got.GetType() == c.Value.Value && got is IOException &&
                    ((CamsdkIOException)got).Path == c.Value.Key,
                c.Key + ": " + c.Value.Value.Name + " with its path expected, got " + got);
        }
        Equal(path, camera.DownloadToDirectoryAsync(4, dir, DownloadOptions.Overwrite).Result,
              "overwritten when asked");
        File.Delete(path);

        var late = Throws<DownloadDeadlineException>(
            () => camera.DownloadToDirectory(1, dir, chunkSize: Chunk, deadline: TimeSpan.FromMilliseconds(1)),
            "a deadline that passes");
        Check(late is TimeoutException, "a deadline is a TimeoutException");
        Check(Directory.GetFileSystemEntries(dir).Length == 0, "nothing left after the deadline");
        var mine = new Mine();
        Exception thrown = null;
        try {
          camera.DownloadToDirectory(1, dir, progress: new OnFirst(() => { throw mine; }), chunkSize: Chunk);
        } catch (Exception e) {
          thrown = e;
        }
        Check(ReferenceEquals(thrown, mine), "progress's exception itself, got " + thrown);
        Check(Directory.GetFileSystemEntries(dir).Length == 0, "nothing left after progress threw: " +
              string.Join(", ", Directory.GetFileSystemEntries(dir)));
        using (var cancel = new CancellationTokenSource()) {
          Throws<OperationCanceledException>(() => camera.DownloadToDirectory(
              1, dir, progress: new OnFirst(cancel.Cancel), chunkSize: Chunk,
              cancellationToken: cancel.Token), "cancelled into a directory");
          Check(Directory.GetFileSystemEntries(dir).Length == 0, "nothing left after a cancellation");
        }
        var nested = new OnFirst(() => camera.SnapCommand(1));
        Throws<InvalidOperationException>(() => camera.DownloadToDirectory(1, dir, progress: nested),
                                          "a call from progress into a directory");
        Check(Directory.GetFileSystemEntries(dir).Length == 0, "nothing left after a refused call");
      }
    } finally {
      Directory.Delete(dir, true);
    }
  }

  // Runs this suite's executable again for one of the rows that end the process.
  static Process Child(string row, string workingDirectory = null, string exe = null) {
    var start = new ProcessStartInfo("mono", "\"" + (exe ?? typeof(BindingTests).Assembly.Location) +
                                     "\" --child " + row + " \"" + libraryDir + "\"") {
      UseShellExecute = false, RedirectStandardOutput = true, RedirectStandardError = true,
      WorkingDirectory = workingDirectory ?? Environment.CurrentDirectory};
    var child = Process.Start(start);
    return child;
  }
  // Its exit code (-1: it did not end within 60 s, and was killed) and what it wrote.
  static string Finish(Process child, out int code) {
    var output = child.StandardOutput.ReadToEndAsync();
    var errors = child.StandardError.ReadToEndAsync();
    bool ended = child.WaitForExit(60000);
    if (!ended) child.Kill();
    child.WaitForExit();
    code = ended ? child.ExitCode : -1;
    return output.Result + errors.Result;
  }

  // The rows of a child process: the exit code says what happened.
  static int ChildRow(string row) {
    switch (row) {
      case "unhandled-handler": {  // a handler's exception with no HandlerFailed
        AppDomain.CurrentDomain.UnhandledException += (s, e) => {
          Console.WriteLine("unhandled: " + ((Exception)e.ExceptionObject).Message);
          Environment.Exit(3);
        };
        var sim = new SimCamera();
        var server = sim.Listen();
        var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000);
        var camera = new CameraSession(transport);
        sim.FaultNetwork(SimCamera.NetEvents);
        transport.EventReceived += (s, e) => { throw new Mine(); };
        camera.SnapCommand(1);
        Thread.Sleep(5000);
        return 0;  // not reached: the exception ends the process
      }
      case "collected-transports":  // transports never disposed, their handlers set
        return CollectedTransportsWithHandlers() ? 0 : 1;
    }
    return 2;
  }

  // Transports with handlers, dropped while their events run, the collector running all
  // the while. Under Mono's conservative collector the transport's own event thread may
  // keep one alive (its stack is scanned as it waits), so the rounds stay below the
  // server's 16 initiators; what must hold is that nothing calls a collected delegate.
  static bool CollectedTransportsWithHandlers() {
    using (var sim = new SimCamera())
    using (var server = sim.Listen()) {
      sim.FaultNetwork(SimCamera.NetEvents);
      int seen = 0, collected = 0;
      bool stop = false;
      var collector = new Thread(() => {
        while (!Volatile.Read(ref stop)) {
          GC.Collect();
          GC.WaitForPendingFinalizers();
        }
      });
      collector.Start();
      for (int round = 0; round < 12; ++round) {
        WeakReference dropped = null;
        var maker = new Thread(() => {  // its stack ends with it
          var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000);
          transport.EventReceived += (s, e) => Interlocked.Increment(ref seen);
          var camera = new CameraSession(transport);
          for (int i = 0; i < 3; ++i) camera.SnapCommand(1);
          dropped = new WeakReference(transport);
        });
        maker.Start();
        maker.Join();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        if (!dropped.IsAlive) ++collected;
      }
      Volatile.Write(ref stop, true);
      collector.Join();
      Console.WriteLine("{0} events seen by handlers of transports never disposed; {1} of 12 collected",
                        seen, collected);
      return seen > 0;
    }
  }

  static void HandlerErrorsAreNotSwallowed() {
    int code;
    string said = Finish(Child("unhandled-handler"), out code);
    Check(code == 3 && said.Contains("unhandled: the callback's own"),
          "a handler's exception without HandlerFailed reaches AppDomain.UnhandledException (" +
              code + "): " + said);
    said = Finish(Child("collected-transports"), out code);
    Check(code == 0 && said.Contains("events seen"),
          "transports collected with their handlers set (" + code + "): " + said);
  }

  static void HandlersThatChangeHandlersOnTheTransportsThread() {
    using (var sim = new SimCamera())
    using (var server = sim.Listen())
    using (var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000))
    using (var camera = new CameraSession(transport)) {
      transport.SetTimeout(5000);
      sim.FaultNetwork(SimCamera.NetEvents);
      EventHandler<CameraEventArgs> other = (s, e) => {};
      int handled = 0;
      EventHandler<CameraEventArgs> churn = (s, e) => {
        Interlocked.Increment(ref handled);
        transport.EventReceived += other;  // on the transport's thread
        transport.EventReceived -= other;
      };
      bool stop = false;
      NoErrors(RunThreads(
          () => {
            try {
              // (a pause between calls: the transport's event thread gives way to them)
              for (int i = 0; i < 2000 && Volatile.Read(ref handled) < 20; ++i) {
                camera.SnapCommand(1);
                Thread.Sleep(1);
              }
            } finally {
              Volatile.Write(ref stop, true);
            }
          },
          () => {  // the last handler removed and added again while one runs
            while (!Volatile.Read(ref stop)) {
              transport.EventReceived += churn;
              Thread.Sleep(5);
              transport.EventReceived -= churn;
            }
          }), "handlers changed on both sides");
      Check(handled >= 20, "the handler ran while it was added and removed: " + handled);
      // A handler that removes itself, the last one, on the transport's thread.
      var once = new ManualResetEventSlim();
      EventHandler<CameraEventArgs> self = null;
      self = (s, e) => {
        transport.EventReceived -= self;
        once.Set();
      };
      transport.EventReceived += self;
      camera.SnapCommand(1);
      Check(once.Wait(10000), "a handler removed itself");
      camera.SnapCommand(1);  // and the transport goes on

      // Adding and removing the only handler, many times: nothing kept per handler.
      EventHandler<CameraEventArgs> idle = (s, e) => {};
      for (int i = 0; i < 200; ++i) { transport.EventReceived += idle; transport.EventReceived -= idle; }
      long before = GC.GetTotalMemory(true);
      for (int i = 0; i < 2000; ++i) { transport.EventReceived += idle; transport.EventReceived -= idle; }
      long grown = GC.GetTotalMemory(true) - before;
      Check(grown < 64 * 1024, "2,000 handlers added and removed kept " + grown + " bytes");
    }
  }

  // Every result the headers define is a ResultCode member, and named as the header names
  // it (a value two headers share, by the family of the function that returned it).
  static void EveryResultOfTheHeadersIsNamed() {
    var headers = new[] {"include/camsdk.h", "include/camtransport.h", "ptpip/camptpip.h",
                         "usb/camusb.h", "ptp/camptp.h"};
    var define = new System.Text.RegularExpressions.Regex(
        @"^#define ((?:[A-Z]+_)*(?:E|S)_[A-Z_]+) (?:\(\(HRESULT\)0x([0-9A-F]{8})\)|([A-Z_]+))");
    var values = new Dictionary<string, uint>();
    foreach (string header in headers)
      foreach (string line in File.ReadAllLines(Path.Combine(sourceDir, header))) {
        var m = define.Match(line);
        if (m.Success)
          values[m.Groups[1].Value] = m.Groups[2].Success ? Convert.ToUInt32(m.Groups[2].Value, 16)
                                                          : values[m.Groups[3].Value];
      }
    foreach (var result in values) {
        string name = result.Key;
        uint value = result.Value;
        Check(Enum.IsDefined(typeof(ResultCode), value), name + " (0x" + value.ToString("X8") + ") is a ResultCode");
        string prefix = name.StartsWith("CAMUSB_") ? "camusb_open" : name.StartsWith("CAMPTP_") ? "camptp_download" : "nxl_ConfigAPI";
        string named = Results.Name(value, prefix);
        Check(named != "Escape failure" && (named == name || values.Where(v => v.Value == value).Any(v => v.Key == named)),
              name + " is named " + named);
    }
    Check(values.Count > 25, "the headers' results read: " + values.Count);
#pragma warning disable 618  // the former names still mean what they meant
    Equal((uint)ResultCode.Fail, Results.E_FAIL, "Results.E_FAIL");
    Equal((uint)ResultCode.TransportProtocol, Transport.E_PROTOCOL, "Transport.E_PROTOCOL");
    Equal((uint)ResultCode.UsbNoCamera, UsbTransport.E_NO_CAMERA, "UsbTransport.E_NO_CAMERA");
    Equal((uint)ResultCode.PtpIpInitFail, PtpIpTransport.E_INIT_FAIL, "PtpIpTransport.E_INIT_FAIL");
#pragma warning restore 618
  }

  // A folder without the libraries: the error says where the binding looked and what to set.
  static void AMissingLibrarySaysWhereItLooked() {
    string dir = Path.Combine(Path.GetTempPath(), "camsdk-empty-" + Guid.NewGuid());
    Directory.CreateDirectory(dir);
    try {
      using (var camera = new CameraSession(null, dir)) {
        var e = Throws<DllNotFoundException>(() => camera.SnapCommand(1), "no libraries there");
        if (e != null)
          Check(e.Message.Contains(dir) && e.Message.Contains("CAMSDK_LIBRARY_DIR") &&
                    e.Message.Contains("runtimes/"),
                "where it looked and what to set: " + e.Message);
      }
    } finally {
      Directory.Delete(dir, true);
    }
  }

  // Over PTP/IP the camera stops in the middle of a chunk's answer: a cancellation then
  // ends the download at once (the transport gives up its wait), not at the transport's
  // 30 s timeout, with OperationCanceledException and nothing left; the connection is
  // broken by it, and a reconnect mends it. To a stream and into a directory alike.
  static void ACancellationEndsAStalledChunkAtOnce() {
    string dir = Path.Combine(Path.GetTempPath(), "camsdk-dotnet-" + Guid.NewGuid());
    Directory.CreateDirectory(dir);
    try {
      using (var sim = new SimCamera())
      using (var server = sim.Listen())
      using (var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000))
      using (var camera = new CameraSession(transport)) {
        transport.SetTimeout(30000);
        foreach (bool toDirectory in new[] {false, true}) {
          string row = toDirectory ? "into a directory" : "to a stream";
          using (var cancel = new CancellationTokenSource()) {
            var cancelledAt = new System.Diagnostics.Stopwatch();
            var stall = new OnFirst(() => {
              sim.FaultNetwork(SimCamera.NetStall);
              new Thread(() => {
                Thread.Sleep(300);
                cancelledAt.Start();
                cancel.Cancel();
              }).Start();
            });
            Throws<OperationCanceledException>(() => {
              if (toDirectory)
                camera.DownloadToDirectory(1, dir, progress: stall, chunkSize: Chunk,
                                           cancellationToken: cancel.Token);
              else
                camera.Download(1, new MemoryStream(), stall, Chunk, cancellationToken: cancel.Token);
            }, row + ": cancelled");
            cancelledAt.Stop();
            Check(cancelledAt.IsRunning || cancelledAt.ElapsedMilliseconds < 5000,
                  row + ": ended " + cancelledAt.ElapsedMilliseconds + " ms after the cancellation");
            Check(Directory.GetFileSystemEntries(dir).Length == 0, row + ": nothing left");
            Equal((uint)ResultCode.PtpStopped, transport.Status, row + ": the connection given up");
            sim.ClearFaults();
            transport.Reconnect();
            Equal(8421376L, camera.Download(1, new MemoryStream()), row + ": downloads again");
          }
        }
      }
    } finally {
      Directory.Delete(dir, true);
    }
  }

  static readonly Dictionary<string, Action> CallbackTests = new Dictionary<string, Action> {
    {"a cancellation ends a stalled chunk at once", ACancellationEndsAStalledChunkAtOnce},
    {"callbacks that call their session are refused", CallbacksThatCallTheirSessionAreRefused},
    {"callback exceptions stop the download and are thrown as thrown",
     CallbackExceptionsStopTheDownloadAndAreThrownAsThrown},
    {"directory downloads leave nothing when stopped", DirectoryDownloadsLeaveNothingWhenStopped},
    {"handler errors are not swallowed; collected transports", HandlerErrorsAreNotSwallowed},
    {"handlers that change handlers on the transport's thread",
     HandlersThatChangeHandlersOnTheTransportsThread},
    {"every result of the headers is named", EveryResultOfTheHeadersIsNamed},
    {"a missing library says where it looked", AMissingLibrarySaysWhereItLooked},
    {"the tether hands out each captured object once", TheTetherHandsOutEachCapturedObjectOnce},
  };
}
