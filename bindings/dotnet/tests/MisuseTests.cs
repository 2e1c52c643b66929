// Misuse of the public API, row by row: arguments the binding cannot pass to C are .NET's
// own exceptions before anything is sent, and threads that share a session, resize its
// buffers or dispose its device under a call neither crash the runtime nor get wrong
// data. The rows run against the test builds of the libraries, whose allocator counts the
// SDK's blocks: nothing is left held.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
using Camsdk;

static partial class BindingTests {
  const int Rounds = 400;  // calls per thread: enough that an unguarded run crashes or lies

  static CameraSession SeamSession(IDevice device) {
    return new CameraSession(device, librarySuffix: "_seam",
                             taskMemory: new TaskMemory(block => camsdk_test_free(block)));
  }

  // Runs each action on its own thread; the exceptions they threw.
  static List<Exception> RunThreads(params Action[] actions) {
    var errors = new List<Exception>();
    var threads = actions.Select(a => new Thread(() => {
      try { a(); } catch (Exception e) { lock (errors) errors.Add(e); }
    })).ToList();
    foreach (var t in threads) t.Start();
    foreach (var t in threads) Check(t.Join(120000), "a thread hung");
    return errors;
  }
  static void NoErrors(List<Exception> errors, string what) {
    Check(errors.Count == 0, what + ": " + (errors.Count > 0 ? errors[0].ToString() : ""));
  }

  static readonly Dictionary<string, KeyValuePair<Type, Action<SimCamera, CameraSession>>>
      WrongArguments = new Dictionary<string, KeyValuePair<Type, Action<SimCamera, CameraSession>>> {
    {"capacity whose records wrap 32 bits", Row<ArgumentOutOfRangeException>(
        (s, c) => c.GetMovieFileInfo(0, 149130809))},
    {"capacity of int.MaxValue", Row<ArgumentOutOfRangeException>(
        (s, c) => c.GetMovieFileInfo(0, int.MaxValue, false))},
    {"negative capacity", Row<ArgumentOutOfRangeException>((s, c) => c.GetMovieFileInfo(0, -1))},
    {"buffer size of 2^31", Row<ArgumentOutOfRangeException>(
        (s, c) => c.LongResponseSize = 0x80000000u)},
    {"constructor size of 2^32 - 1", Row<ArgumentOutOfRangeException>(
        (s, c) => new CameraSession(s, shortCommandSize: uint.MaxValue))},
    {"null focus list", Row<ArgumentNullException>((s, c) => c.SetCamDataGroupFocus(null))},
    {"null focus entry", Row<ArgumentNullException>(
        (s, c) => c.SetCamDataGroupFocus(new List<TagEntry> {Focus()[0], null}))},
    {"focus value shorter than its count", Row<ArgumentException>(
        (s, c) => c.SetCamDataGroupFocus(new[] {new TagEntry(1, TagType.Long, 2, new byte[4])}))},
    {"group 2 without its field", Row<ArgumentException>(
        (s, c) => c.SetCamDataGrp2(new CamDataGrp2()))},
    {"group 4 field11 of 7 bytes", Row<ArgumentException>(
        (s, c) => c.SetCamDataGrp4(new CamDataGrp4 {Field11 = new byte[7]}))},
    {"null transport address", Row<ArgumentNullException>((s, c) => new PtpIpTransport(null))},
    {"null listen address", Row<ArgumentNullException>((s, c) => s.Listen(null))},
    {"null external device", Row<ArgumentException>((s, c) => new ExternalDevice(IntPtr.Zero))},
    {"a disposed device", Row<ObjectDisposedException>((s, c) => {
        var gone = new SimCamera();
        gone.Dispose();
        c.Device = gone;
      })},
  };
  static KeyValuePair<Type, Action<SimCamera, CameraSession>> Row<E>(
      Action<SimCamera, CameraSession> call) where E : Exception {
    return new KeyValuePair<Type, Action<SimCamera, CameraSession>>(typeof(E), call);
  }

  static void WrongArgumentsAreDotNetsOwnExceptions() {
    foreach (var row in WrongArguments) {
      using (var sim = new SimCamera())
      using (var camera = SeamSession(sim)) {
        camsdk_test_alloc_reset(0);
        Exception thrown = null;
        try { row.Value.Value(sim, camera); } catch (Exception e) { thrown = e; }
        Check(thrown != null && thrown.GetType() == row.Value.Key,
              row.Key + ": " + row.Value.Key.Name + " expected, got " + thrown);
        Equal(0u, sim.Exchanges, row.Key + ": nothing sent");
        Equal(0L, camsdk_test_alloc_live(), row.Key + ": nothing held");
        Check(camera.Device == sim, row.Key + ": the device as it was");
        camera.SnapCommand(7);  // the session is whole
        Equal((ushort)7, sim.SnapValue, row.Key + ": the session still works");
      }
    }
  }

  // An escape device of our own that stays inside Escape for a moment and records how
  // many calls were inside at once. It answers E_FAIL.
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int EscapeFn(IntPtr self, uint code, IntPtr input, uint inSize, IntPtr output,
                        uint outSize, IntPtr actual);
  sealed class OverlapDevice : IDisposable {
    readonly EscapeFn escape;
    readonly IntPtr table, self;
    int inside;
    public int Most, Calls;
    public OverlapDevice() {
      escape = Escape;
      table = Marshal.AllocHGlobal(5 * IntPtr.Size);
      for (int i = 0; i < 4; ++i) Marshal.WriteIntPtr(table, i * IntPtr.Size, IntPtr.Zero);
      Marshal.WriteIntPtr(table, 4 * IntPtr.Size, Marshal.GetFunctionPointerForDelegate(escape));
      self = Marshal.AllocHGlobal(IntPtr.Size);
      Marshal.WriteIntPtr(self, table);
    }
    public IntPtr Address { get { return self; } }
    int Escape(IntPtr s, uint code, IntPtr input, uint inSize, IntPtr output, uint outSize,
               IntPtr actual) {
      int now = Interlocked.Increment(ref inside);
      Interlocked.Increment(ref Calls);
      int most;
      while ((most = Most) < now && Interlocked.CompareExchange(ref Most, now, most) != most) {}
      Thread.Sleep(1);
      Interlocked.Decrement(ref inside);
      return unchecked((int)ResultCode.Fail);
    }
    public void Dispose() {
      Marshal.FreeHGlobal(self);
      Marshal.FreeHGlobal(table);
      GC.KeepAlive(escape);
    }
  }

  static void CallsOnOneSessionNeverOverlap() {
    using (var device = new OverlapDevice())
    using (var camera = new CameraSession(new ExternalDevice(device.Address))) {
      NoErrors(RunThreads(Enumerable.Repeat<Action>(() => {
        for (int i = 0; i < 20; ++i)
          Throws<EscapeFailedException>(() => camera.SnapCommand(1), "the device's E_FAIL");
      }, 8).ToArray()), "eight threads");
      Equal(160, device.Calls, "every call reached the device");
      Equal(1, device.Most, "calls inside the device at once");
    }
  }

  // Reads a list and the file listing rounds times and checks each answer against the C
  // side's; kind picks the list (threads reading different lists see each other's
  // answers when their calls overlap) and the capacity. Returns the rounds completed:
  // an exception of type tolerated ends the loop (a device disposed under it).
  static int CheckReads(CameraSession camera, int rounds, int kind, Type tolerated = null,
                        Action eachRound = null) {
    bool config = kind % 2 == 0;
    var expected = ReferenceEntries(reference[config ? "config_list" : "movie_group"]);
    var files = Arr(Obj(reference["file_listing"])["files"]).Select(f => Text(Obj(f)["name"]))
                    .ToList();
    int capacity = 8 - kind % 3;
    byte[] raw = ReferenceRaw();
    for (int i = 0; i < rounds; ++i) {
      if (eachRound != null) eachRound();
      IReadOnlyList<TagEntry> got;
      FileListing listing;
      try {
        got = config ? camera.ConfigAPI() : camera.GetCamDataGroupMovie();
        listing = camera.GetMovieFileInfo(7, capacity);
      } catch (Exception e) {
        if (tolerated != null && e.GetType() == tolerated) return i;
        throw;
      }
      if (!expected.SequenceEqual(AsReference(got)))
        throw new Exception("a wrong list came back as a success");
      if (listing.Count != 5 ||
          !listing.Files.Select(f => f.Name).SequenceEqual(files.Take(capacity)))
        throw new Exception("a wrong file listing came back as a success");
      if (!listing.Raw.SequenceEqual(raw))
        throw new Exception("another answer's bytes came back as the listing's");
    }
    return rounds;
  }

  // The listing's raw answer, from a session of its own on a camera of its own.
  static byte[] referenceRaw;
  static byte[] ReferenceRaw() {
    lock (typeof(BindingTests)) {
      if (referenceRaw == null)
        using (var sim = new SimCamera())
        using (var camera = new CameraSession(sim))
          referenceRaw = camera.GetMovieFileInfo(7, 8).Raw.ToArray();
      return referenceRaw;
    }
  }

  static void SixteenThreadsOnOneSessionGetTheRightData() {
    using (var sim = new SimCamera())
    using (var camera = SeamSession(sim)) {
      camsdk_test_alloc_reset(0);
      NoErrors(RunThreads(Enumerable.Range(0, 16).Select(k => (Action)(
          () => CheckReads(camera, Rounds / 4, k))).ToArray()), "sixteen threads");
      Equal((uint)(16 * (Rounds / 4)), sim.FileListings, "every listing answered");
      Equal(0L, camsdk_test_alloc_live(), "nothing held");
    }
  }

  static void ResizingWaitsForTheCallInFlight() {
    using (var sim = new SimCamera())
    using (var camera = SeamSession(sim)) {
      camsdk_test_alloc_reset(0);
      bool stop = false;
      NoErrors(RunThreads(
          () => { try { CheckReads(camera, Rounds, 0); } finally { Volatile.Write(ref stop, true); } },
          () => {
            while (!Volatile.Read(ref stop))
              foreach (uint size in new uint[] {65536, 131072, 4096}) {
                camera.LongResponseSize = size;
                camera.LongCommandSize = 38 + size % 7;
              }
          }), "reads while another thread resizes");
      Equal(0L, camsdk_test_alloc_live(), "nothing held");
    }
  }

  // Two threads read through session while a third disposes what dispose names once 8
  // reads have begun; each read is right or ObjectDisposedException.
  static void DisposeUnderCalls(CameraSession camera, IDisposable disposed, string what) {
    var begun = new SemaphoreSlim(0);
    NoErrors(RunThreads(
        () => CheckReads(camera, Rounds, 0, typeof(ObjectDisposedException), () => begun.Release()),
        () => CheckReads(camera, Rounds, 1, typeof(ObjectDisposedException), () => begun.Release()),
        () => {
          for (int i = 0; i < 8; ++i) begun.Wait(10000);
          disposed.Dispose();
        }), what);
    Throws<ObjectDisposedException>(() => camera.SnapCommand(1), what + ", then a call");
  }

  static void DisposingWaitsForTheCallsInFlight() {
    for (int i = 0; i < 50; ++i) {
      var sim = new SimCamera();
      using (var camera = SeamSession(sim)) {
        camsdk_test_alloc_reset(0);
        DisposeUnderCalls(camera, sim, "the simulated camera disposed under calls");
        Equal(0L, camsdk_test_alloc_live(), "nothing held");
      }
    }
    for (int i = 0; i < 20; ++i) {
      using (var sim = new SimCamera()) {
        var camera = SeamSession(sim);
        DisposeUnderCalls(camera, camera, "the session disposed under calls");
      }
    }
    using (var sim = new SimCamera())
    using (var server = sim.Listen("127.0.0.1", 0)) {
      for (int i = 0; i < 5; ++i) {
        var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000);
        transport.SetTimeout(5000);
        using (var camera = SeamSession(transport))
          DisposeUnderCalls(camera, transport, "the transport disposed under calls");
        Equal(0L, camsdk_test_alloc_live(), "nothing held");
      }
    }
    GC.Collect();
    GC.WaitForPendingFinalizers();
  }

  static void DisposeFromTwoThreadsAtOnce() {
    int live = SimCamera.Live;
    for (int i = 0; i < 50; ++i) {
      var sim = new SimCamera();
      var server = sim.Listen("127.0.0.1", 0);
      var camera = new CameraSession(sim);
      NoErrors(RunThreads(sim.Dispose, sim.Dispose, server.Dispose, camera.Dispose,
                          camera.Dispose), "Dispose from several threads");
    }
    Equal(live, SimCamera.Live, "every camera destroyed once");
  }

  // A host with "using System.IO; using Camsdk;" (and the other common namespaces) must
  // not meet an ambiguous name; and one catch takes every error the binding reports.
  static void PublicNamesAndTheExceptionBase() {
    var common = new[] {typeof(object), typeof(System.IO.File), typeof(List<int>),
                        typeof(Enumerable), typeof(Thread), typeof(System.Text.Encoding),
                        typeof(Marshal), typeof(System.Net.IPAddress)}
        .SelectMany(t => t.Assembly.GetExportedTypes())
        .Where(t => new[] {"System", "System.IO", "System.Collections.Generic", "System.Linq",
                           "System.Threading", "System.Text", "System.Net",
                           "System.Runtime.InteropServices"}.Contains(t.Namespace))
        .Select(t => t.Name).ToList();
    var ours = typeof(CameraSession).Assembly.GetExportedTypes();
    Check(common.Contains("FileInfo") && common.Contains("SafeHandle"), "the BCL's names read");
    foreach (var t in ours)
      Check(!common.Contains(t.Name), t.FullName + " shadows a BCL type of the same name");
    // One base where .NET has no family of its own; the others keep .NET's (an argument
    // the SDK refused is an ArgumentException), and every one carries the C result.
    var ownFamily = new Dictionary<Type, Type> {
      {typeof(InvalidArgumentException), typeof(ArgumentException)},
      {typeof(DownloadDeadlineException), typeof(TimeoutException)},
      {typeof(NoPictureException), typeof(TimeoutException)}};
    foreach (var t in ours.Where(t => typeof(CamsdkIOException).IsAssignableFrom(t)))
      ownFamily[t] = typeof(IOException);  // a file that could not be written
    foreach (var t in ours.Where(t => typeof(Exception).IsAssignableFrom(t))) {
      Check(typeof(ICamsdkError).IsAssignableFrom(t), t.Name + " is an ICamsdkError");
      Type family;
      Check(ownFamily.TryGetValue(t, out family) ? family.IsAssignableFrom(t)
                                                 : typeof(CamsdkException).IsAssignableFrom(t),
            t.Name + ": " + (family != null ? "a " + family.Name : "a CamsdkException"));
      foreach (var arguments in new[] {new Type[0], new[] {typeof(string)},
                                       new[] {typeof(string), typeof(Exception)}})
        Check(t.GetConstructor(arguments) != null,
              t.Name + " has the standard constructor of " + arguments.Length + " arguments");
    }
    foreach (var t in ours.Where(t => t.IsClass && !typeof(Delegate).IsAssignableFrom(t)))
      foreach (var f in t.GetFields().Where(f => !f.IsLiteral && !f.IsInitOnly))
        Check(false, t.Name + "." + f.Name + " is a public mutable field");
  }

  static readonly Dictionary<string, Action> MisuseTests = new Dictionary<string, Action> {
    {"public names and the exception base", PublicNamesAndTheExceptionBase},
    {"wrong arguments are .NET's own exceptions", WrongArgumentsAreDotNetsOwnExceptions},
    {"calls on one session never overlap", CallsOnOneSessionNeverOverlap},
    {"sixteen threads on one session get the right data", SixteenThreadsOnOneSessionGetTheRightData},
    {"resizing waits for the call in flight", ResizingWaitsForTheCallInFlight},
    {"disposing waits for the calls in flight", DisposingWaitsForTheCallsInFlight},
    {"Dispose from two threads at once", DisposeFromTwoThreadsAtOnce},
  };
}
