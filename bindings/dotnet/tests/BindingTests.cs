// The C# binding's suite: every operation and every fault against the simulated camera,
// compared with what the C interface gives for the same camera state (the build's
// camsdk_reference.json), the structures' layout against the build's C compiler
// (camsdk_layout.json), and nothing left behind.
//
//   mono camsdk_dotnet_tests.exe <library dir> <source dir>
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using Camsdk;
using Libraries = Camsdk.Native.Libraries;

static partial class BindingTests {
  static string libraryDir, sourceDir;
  static Dictionary<string, object> reference;
  static int failures, checks;

  static void Check(bool condition, string what) {
    ++checks;
    if (condition) return;
    ++failures;
    Console.WriteLine("  FAILED: " + what);
  }
  static void Equal<T>(T expected, T actual, string what) {
    Check(EqualityComparer<T>.Default.Equals(expected, actual),
          what + ": expected " + expected + ", got " + actual);
  }

  // Runs call and checks that it throws exactly an E; returns the exception.
  static E Throws<E>(Action call, string what) where E : Exception {
    try {
      call();
    } catch (Exception e) {
      Check(e.GetType() == typeof(E), what + ": " + typeof(E).Name + " expected, got " + e);
      return e as E;
    }
    Check(false, what + ": " + typeof(E).Name + " expected, nothing thrown");
    return null;
  }

  static Dictionary<string, object> Obj(object o) { return (Dictionary<string, object>)o; }
  static List<object> Arr(object o) { return (List<object>)o; }
  static long Num(object o) { return (long)(double)o; }
  static string Hex(byte[] b) {
    return BitConverter.ToString(b).Replace("-", "").ToLowerInvariant();
  }
  static string Text(object hex) {  // a hex text field up to its NUL
    var s = (string)hex;
    var bytes = Enumerable.Range(0, s.Length / 2)
                    .Select(i => Convert.ToByte(s.Substring(2 * i, 2), 16)).ToArray();
    return FileInfoText(bytes);
  }
  static string FileInfoText(byte[] b) {
    int end = Array.IndexOf(b, (byte)0);
    return System.Text.Encoding.GetEncoding(28591).GetString(b, 0, end < 0 ? b.Length : end);
  }
  static byte[] Bytes<T>(T record) {
    int size = Marshal.SizeOf(typeof(T));
    IntPtr p = Marshal.AllocHGlobal(size);
    try {
      Marshal.StructureToPtr(record, p, false);
      var b = new byte[size];
      Marshal.Copy(p, b, 0, size);
      return b;
    } finally {
      Marshal.FreeHGlobal(p);
    }
  }

  // ---- the scenario's inputs, as bindings/facts/reference.cpp has them --------------

  const ushort Snap = 0x1234;
  static readonly CamClockAdj Clock = new CamClockAdj { Adjust32 = 0x01020304, Adjust16 = 0x0506 };
  const uint FileRequest = 7;
  const int FileCapacity = 8;

  static CamDataGrp1 Group1() {
    return new CamDataGrp1 { Mask = 0xFFFF, Field0 = 0x10, Field1 = 0x11, Field2 = 0x12,
      Field3 = 0x13, Field4 = 0x14, Field5 = 0x15, Field6 = 0x16, Field7 = 0x17, Field8 = 0x18,
      Field9 = 0x1909, Field10 = 0x1A, Field11 = 0x1B0B, Field12 = 0x1C, Field13 = 0x1D,
      Field14 = 0x1E, Field15 = 0x1F };
  }
  static CamDataGrp2 Group2() {
    return new CamDataGrp2 { Mask = 0x5555,
                             Field = Enumerable.Range(0x20, 16).Select(i => (byte)i).ToArray() };
  }
  static CamDataGrp4 Group4() {
    return new CamDataGrp4 { Mask = 0xFFFF, Field0 = 0x30, Field1 = 0x31, Field2 = 0x32,
      Field3 = 0x33, Field4 = 0x34, Field5 = 0x35, Field6 = 0x36, Field7 = 0x37, Field8 = 0x38,
      Field9 = 0x39, Field10 = 0x3A, Field11 = new byte[] {0x40, 0x41, 0x42, 0x43, 0x44, 0x45},
      Field12 = 0x3C, Field13 = 0x3D };
  }
  static List<TagEntry> Focus() {
    return new List<TagEntry> {
      new TagEntry(0x0201, (ushort)TagType.Short, 2, new byte[] {100, 0, 200, 0}),
      new TagEntry(0x0202, (ushort)TagType.Ascii, 6,
                   new byte[] {(byte)'N', (byte)'E', (byte)'A', (byte)'R', 0, 0}),
      new TagEntry(0x0203, (ushort)TagType.Rational, 1, new byte[] {1, 0, 0, 0, 2, 0, 0, 0}),
      new TagEntry(0x0204, (ushort)TagType.Long, 0, null)};
  }

  static readonly Dictionary<string, Action<CameraSession>> Operations =
      new Dictionary<string, Action<CameraSession>> {
    {"SnapCommand", c => c.SnapCommand(Snap)},
    {"SetCamClockAdj", c => c.SetCamClockAdj(Clock)},
    {"SetCamDataGrp1", c => c.SetCamDataGrp1(Group1())},
    {"GetCamDataGrp1", c => c.GetCamDataGrp1()},
    {"SetCamDataGrp2", c => c.SetCamDataGrp2(Group2())},
    {"SetCamDataGrp4", c => c.SetCamDataGrp4(Group4())},
    {"GetCamDataGroupMovie", c => c.GetCamDataGroupMovie()},
    {"ConfigAPI", c => c.ConfigAPI()},
    {"SetCamDataGroupFocus", c => c.SetCamDataGroupFocus(Focus())},
    {"GetMovieFileInfo", c => c.GetMovieFileInfo(FileRequest, FileCapacity)},
  };

  static List<object> AsReference(IReadOnlyList<TagEntry> entries) {
    return entries.Select(e => (object)string.Format(
        "{0}/{1}/{2}/{3}", e.Tag, e.Type, e.Count, e.Value == null ? "null" : Hex(e.Value)))
        .ToList();
  }
  static void SameEntries(object expected, IReadOnlyList<TagEntry> got, string what) {
    Check(ReferenceEntries(expected).SequenceEqual(AsReference(got)), what);
  }
  static List<object> ReferenceEntries(object list) {
    return Arr(list).Select(o => {
      var e = Obj(o);
      return (object)string.Format("{0}/{1}/{2}/{3}", Num(e["tag"]), Num(e["type"]),
                                   Num(e["count"]), e["value"] ?? "null");
    }).ToList();
  }

  // ---- the tests ---------------------------------------------------------------------

  static void LayoutMatchesTheHeader() {
    // (A reading of the file of its own, beside Layout.Differences' regular expressions.)
    var layout = Obj(Json.Parse(File.ReadAllText(Path.Combine(libraryDir, "camsdk_layout.json"))));
    var types = Camsdk.Native.Layout.Records;
    Check(new HashSet<string>(layout.Keys).SetEquals(types.Keys), "the records are the headers'");
    foreach (var record in types) {
      if (!layout.ContainsKey(record.Key)) continue;
      var facts = Obj(layout[record.Key]);
      Equal(Num(facts["size"]), (long)Marshal.SizeOf(record.Value), record.Key + " size");
      var offsets = Obj(facts["offsets"]);
      var members = record.Value.GetFields(System.Reflection.BindingFlags.Instance |
                                           System.Reflection.BindingFlags.Public |
                                           System.Reflection.BindingFlags.NonPublic)
                        .Select(f => f.Name).ToList();
      Check(new HashSet<string>(members).SetEquals(offsets.Keys), record.Key + " members");
      foreach (var member in offsets)
        if (members.Contains(member.Key))
          Equal(Num(member.Value), (long)Marshal.OffsetOf(record.Value, member.Key),
                record.Key + "." + member.Key + " offset");
    }
  }

  // One calling convention: every delegate type of the binding says cdecl, the C
  // libraries' convention on every platform.
  static void EveryDelegateIsCdecl() {
    var delegates = typeof(CameraSession).Assembly.GetTypes()
        .Where(t => t.IsSubclassOf(typeof(MulticastDelegate))).ToList();
    Check(delegates.Count > 40, "the binding's delegates are found: " + delegates.Count);
    foreach (var d in delegates) {
      var a = (UnmanagedFunctionPointerAttribute)Attribute.GetCustomAttribute(
          d, typeof(UnmanagedFunctionPointerAttribute));
      Check(a != null && a.CallingConvention == CallingConvention.Cdecl, d.FullName + " is cdecl");
    }
  }

  static void NamesAreTheOperationListsAndTheHeaders() {
    var rows = File.ReadAllLines(Path.Combine(sourceDir, "operations.txt"))
        .Where(l => l.Trim().Length > 0 && !l.StartsWith("#"))
        .Select(l => l.Split(new[] {' '}, StringSplitOptions.RemoveEmptyEntries)).ToList();
    Check(rows.All(r => r[0] == "NEXAL_" + r[1].Substring(4)), "library and function names agree");
    var listed = rows.Select(r => r[1].Substring(4)).ToList();
    Check(new HashSet<string>(listed).SetEquals(Operations.Keys) && listed.Count == 10,
          "the suite drives every operation of operations.txt");
    var methods = typeof(CameraSession).GetMethods().Select(m => m.Name);
    Check(listed.All(op => methods.Contains(op)), "one CameraSession method per operation");
    Check(Declared("camsim", "sim/camsim.h", "sim/camsim_server.h").SetEquals(SimCamera.Functions),
          "every function of camsim.h and camsim_server.h is wrapped");
    Check(Declared("camptpip", "ptpip/camptpip.h").SetEquals(PtpIpTransport.Functions),
          "every function of camptpip.h is wrapped");
  }

  // The functions the headers declare: the names before "(" on lines that start one.
  static HashSet<string> Declared(string prefix, params string[] headers) {
    return new HashSet<string>(headers.SelectMany(
        h => File.ReadAllLines(Path.Combine(sourceDir, h))
                 .Where(l => l.Length > 0 && char.IsLetter(l[0]))
                 .Select(l => Regex.Match(l, @"\b" + prefix + @"_[a-z0-9_]+(?=\()").Value)
                 .Where(n => n.Length > 0)));
  }

  static void TheScenarioGivesWhatTheCInterfaceGives() {
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      foreach (var name in new[] {"SnapCommand", "SetCamClockAdj", "SetCamDataGrp1",
                                  "SetCamDataGrp2", "SetCamDataGrp4", "SetCamDataGroupFocus"})
        Operations[name](camera);
      Equal((string)reference["group1_read"], Hex(Bytes(camera.GetCamDataGrp1())), "group 1 read");
      var held = Obj(reference["camera"]);
      Equal(Num(held["snap_value"]), (long)sim.SnapValue, "snap value");
      Equal(Num(held["snap_count"]), (long)sim.SnapCount, "snap count");
      Equal((string)held["clock"], Hex(Bytes(sim.Clock)), "clock");
      Equal(Num(held["clock_adjustments"]), (long)sim.ClockAdjustments, "clock adjustments");
      Equal((string)held["group1"], Hex(Bytes(sim.Group1)), "group 1 held");
      Equal((string)held["group2"], Hex(Bytes(sim.Group2)), "group 2 held");
      Equal((string)held["group4"], Hex(Bytes(sim.Group4)), "group 4 held");
      Equal(Num(held["focus_writes"]), (long)sim.FocusWrites, "focus writes");
      SameEntries(reference["focus_held"], sim.FocusEntries(), "focus entries held");
      SameEntries(reference["movie_group"], camera.GetCamDataGroupMovie(), "movie group");
      SameEntries(reference["config_list"], camera.ConfigAPI(), "configuration list");

      var listing = camera.GetMovieFileInfo(FileRequest, FileCapacity);
      var expected = Obj(reference["file_listing"]);
      Equal(Num(expected["count"]), (long)listing.Count, "file count");
      Equal(Num(expected["request_held"]), (long)sim.FileRequest, "request held");
      Equal(Num(expected["length"]) - 30, (long)listing.Raw.Count, "raw answer");
      Equal(Num(expected["length"]), (long)camera.LastResponseLength, "last response length");
      Check(camera.LongPairInUse, "the listing uses the long pair");
      var files = Arr(expected["files"]);
      var movies = Arr(expected["movies"]);
      Equal(files.Count, listing.Files.Count, "files filled");
      for (int i = 0; i < files.Count && i < listing.Files.Count; ++i) {
        var f = Obj(files[i]);
        var got = listing.Files[i];
        Check(Text(f["typeTag"]) == got.TypeTag && (uint)Num(f["value32"]) == got.Value32 &&
              (ulong)Num(f["value64"]) == got.Value64 && Text(f["name"]) == got.Name,
              "file " + i);
        var m = movies[i] == null ? null : Obj(movies[i]);
        var gotMovie = listing.Movies[i];
        Check(m == null ? gotMovie == null
                        : gotMovie != null && Text(m["typeTag"]) == gotMovie.TypeTag &&
                          (uint)Num(m["value32"]) == gotMovie.Value32 &&
                          (ulong)Num(m["value64"]) == gotMovie.Value64 &&
                          Text(m["name"]) == gotMovie.Name &&
                          Text(m["secondText"]) == gotMovie.SecondText,
              "movie " + i);
      }
      Equal(Num(reference["exchanges"]), (long)sim.Exchanges, "exchanges");

      var few = camera.GetMovieFileInfo(0, 2, false);
      Check(few.Count == 5 && few.Files.Count == 2 && few.Movies.All(x => x == null),
            "a listing fills no more than its capacity, and no movie records when not asked");
    }
  }

  static readonly Dictionary<uint, Type> Family = new Dictionary<uint, Type> {
    {0x00000000, null}, {0x00000001, typeof(EscapeSFalseException)},
    {0xA0002019, typeof(CameraRefusedException)},
    {0xA000A081, typeof(ChecksumException)},  // a refusal with 0xA081 is the checksum result
    {0x8007001F, typeof(EscapeFailedException)}, {0x8007000D, typeof(MalformedAnswerException)}};

  static void EachFaultGivesTheCResultAsItsException() {
    var switches = new Dictionary<string, Action<SimCamera, uint>> {
      {"response_code", (s, v) => s.FaultResponseCode((ushort)v)},
      {"escape_result", (s, v) => s.FaultEscapeResult(v)},
      {"reported_count", (s, v) => s.FaultReportedCount(v)},
      {"answer", (s, v) => s.FaultAnswer(v)}};
    int cases = 0;
    foreach (var o in Arr(reference["faults"])) {
      var fault = Obj(o);
      foreach (var r in Obj(fault["results"])) {
        uint result = (uint)Num(r.Value);
        string what = string.Format("{0}={1:X} {2}", fault["switch"], Num(fault["value"]), r.Key);
        using (var sim = new SimCamera())
        using (var camera = new CameraSession(sim)) {
          switches[(string)fault["switch"]](sim, (uint)Num(fault["value"]));
          ++cases;
          Exception thrown = null;
          try { Operations[r.Key](camera); } catch (Exception e) { thrown = e; }
          Type family = Family[result];
          Check(family == null ? thrown == null : thrown != null && thrown.GetType() == family,
                what + ": " + (family == null ? "no exception" : family.Name) +
                    " expected, got " + thrown);
          var error = thrown as CamsdkException;
          if (family != null && error != null) {
            Equal(result, error.Result, what + " result");
            Equal("nxl_" + r.Key, error.Operation, what + " operation");
          }
          Equal(1u, sim.Exchanges, what + " exchanges");
        }
      }
    }
    Check(cases == 70, "seven faults for each of the ten operations");
  }

  static void ResultCodesAndBufferSizesAreTheHeaders() {
    var constants = Obj(reference["constants"]);
    var ours = new Dictionary<string, uint> {
      {"S_OK", (uint)ResultCode.Ok}, {"S_FALSE", (uint)ResultCode.False}, {"E_INVALIDARG", (uint)ResultCode.InvalidArgument},
      {"E_NOINTERFACE", (uint)ResultCode.NoInterface}, {"E_FAIL", (uint)ResultCode.Fail},
      {"E_OUTOFMEMORY", (uint)ResultCode.OutOfMemory}, {"E_CAM_CHECKSUM", (uint)ResultCode.Checksum},
      {"E_CAM_MALFORMED", (uint)ResultCode.Malformed},
      {"CAM_SHORT_COMMAND_MIN_SIZE", CameraSession.ShortCommandMinimum},
      {"CAM_SHORT_RESPONSE_MIN_SIZE", CameraSession.ShortResponseMinimum},
      {"CAM_LONG_COMMAND_MIN_SIZE", CameraSession.LongCommandMinimum},
      {"CAM_RESPONSE_HEADER_SIZE", CameraSession.ResponseHeaderSize}};
    foreach (var c in ours) Equal(Num(constants[c.Key]), (long)c.Value, c.Key);
  }

  static void RefusalsCarryTheResponseCodeAndItsName() {
    var names = Obj(reference["response_names"]);
    foreach (var n in names) Equal((string)n.Value, Results.ResponseName((ushort)uint.Parse(n.Key)),
                                   "response name " + n.Key);
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      foreach (ushort code in new ushort[] {0x2002, 0x2019, 0x201D}) {
        sim.FaultResponseCode(code);
        var e = Throws<CameraRefusedException>(() => camera.SnapCommand(1), "refusal");
        if (e == null) continue;
        Equal(code, e.ResponseCode, "response code");
        Equal((string)names[code.ToString()], e.ResponseName, "response name");
      }
    }
  }

  static void FailuresOfTheSdkAndOfEscape() {
    using (var sim = new SimCamera()) {
      using (var none = new CameraSession(null)) {
        var e = Throws<NoDeviceException>(() => none.SnapCommand(1), "no device");
        if (e != null) Equal((uint)ResultCode.NoInterface, e.Result, "no device result");
      }
      using (var small = new CameraSession(sim, shortResponseSize: 29, longResponseSize: 29)) {
        Throws<BuffersTooSmallException>(() => small.SnapCommand(1), "short pair too small");
        Throws<BuffersTooSmallException>(() => small.ConfigAPI(), "long pair too small");
        Equal(0u, sim.Exchanges, "nothing sent");
      }
      // The simulated camera's listing is 381 bytes: its escape refuses to cut it.
      using (var small = new CameraSession(sim, longResponseSize: 200)) {
        var e = Throws<ResponseBufferTooSmallException>(() => small.GetMovieFileInfo(),
                                                       "an answer longer than the buffer");
        if (e != null) {
          Equal(200u, e.ResponseSize, "the buffer's size");
          Equal("nxl_GetMovieFileInfo: E_CAM_INSUFFICIENT_BUFFER (0x8007007A): the answer did " +
                "not fit the response buffer of 200 bytes", e.Message, "its message");
        }
      }
      using (var camera = new CameraSession(sim)) {
        var escape = new Dictionary<uint, Type> {
          {(uint)ResultCode.Fail, typeof(EscapeFailedException)},       // not a buffer fault
          {(uint)ResultCode.InvalidArgument, typeof(EscapeFailedException)}, // nor an argument fault
          {(uint)ResultCode.OutOfMemory, typeof(CamsdkOutOfMemoryException)},
          {2, typeof(EscapeSFalseException)}};
        foreach (var c in escape) {
          sim.FaultEscapeResult(c.Key);
          Exception thrown = null;
          try { camera.ConfigAPI(); } catch (Exception e) { thrown = e; }
          Check(thrown != null && thrown.GetType() == c.Value &&
                    ((CamsdkException)thrown).Result == c.Key,
                string.Format("Escape returning 0x{0:X8}: {1} expected, got {2}", c.Key,
                              c.Value.Name, thrown));
        }
        sim.ClearFaults();
        uint before = sim.Exchanges;
        var refused = new List<List<TagEntry>> {
          new List<TagEntry> {new TagEntry(1, 13, 1, new byte[8])},
          new List<TagEntry> {new TagEntry(1, (ushort)TagType.Long, 1, null)},
          Enumerable.Range(0, 13)
              .Select(i => new TagEntry((ushort)i, (ushort)TagType.Double, 1, new byte[8]))
              .ToList()};  // more than 255 bytes
        foreach (var entries in refused) {
          var e = Throws<InvalidArgumentException>(() => camera.SetCamDataGroupFocus(entries),
                                                   "focus refused");
          Check(e is ICamsdkError && e.Result == (uint)ResultCode.InvalidArgument,
                "a CamsdkException with E_INVALIDARG");
        }
        Throws<ArgumentException>(() => camera.SetCamDataGroupFocus(
            new List<TagEntry> {new TagEntry(1, (ushort)TagType.Short, 2, new byte[3])}),
            "short value");
        Throws<ArgumentException>(
            () => camera.SetCamDataGrp2(new CamDataGrp2 {Field = new byte[15]}),
            "group 2 of 15 bytes");
        Equal(before, sim.Exchanges, "nothing sent");
        camera.SetCamDataGroupFocus(new List<TagEntry>());
        Equal(0, sim.FocusEntries().Count, "an empty focus list");
      }
    }
    var closed = new SimCamera();
    using (var camera = new CameraSession(closed)) {
      closed.Dispose();
      closed.Dispose();  // twice is harmless
      Throws<ObjectDisposedException>(() => camera.SnapCommand(1),
                                      "a session on a disposed camera");
      Throws<ObjectDisposedException>(() => { var x = closed.Exchanges; }, "a disposed camera");
    }
  }

  // The test builds' allocator (libraries NEXAL_Op_seam), from the library directory.
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void ResetFn(long failAt);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate long CountFn();
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void FreeFn(IntPtr block);
  static ResetFn camsdk_test_alloc_reset;
  static CountFn camsdk_test_alloc_calls, camsdk_test_alloc_live;
  static FreeFn camsdk_test_free;
  static void LoadTestAllocator() {
    string path = Path.Combine(libraryDir, Libraries.Windows ? "camsdk_test_allocator.dll"
                                                             : "libcamsdk_test_allocator.so");
    IntPtr lib = Libraries.Load(path);
    camsdk_test_alloc_reset = Libraries.Function<ResetFn>(lib, "camsdk_test_alloc_reset");
    camsdk_test_alloc_calls = Libraries.Function<CountFn>(lib, "camsdk_test_alloc_calls");
    camsdk_test_alloc_live = Libraries.Function<CountFn>(lib, "camsdk_test_alloc_live");
    camsdk_test_free = Libraries.Function<FreeFn>(lib, "camsdk_test_free");
  }

  static void FailedAllocationsAndRoundsLeaveNothingBehind() {
    var memory = new TaskMemory(block => camsdk_test_free(block));
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim, librarySuffix: "_seam", taskMemory: memory)) {
      var reads = new Func<IReadOnlyList<TagEntry>>[] {camera.ConfigAPI, camera.GetCamDataGroupMovie};
      foreach (var read in reads) {
        camsdk_test_alloc_reset(0);
        var whole = read();
        long calls = camsdk_test_alloc_calls();
        Equal(1 + (long)whole.Count(e => e.Value != null), calls, "allocations of a read");
        for (long failAt = 1; failAt <= calls; ++failAt) {
          camsdk_test_alloc_reset(failAt);
          var e = Throws<CamsdkOutOfMemoryException>(() => read(),
                                                     "allocation " + failAt + " fails");
          Check(e is CamsdkException, "a CamsdkException");
          Equal(0L, camsdk_test_alloc_live(), "nothing held after failure " + failAt);
        }
      }
      camsdk_test_alloc_reset(0);
      long before = GC.GetTotalMemory(true);
      for (int round = 0; round < 300; ++round)
        foreach (var op in Operations.Values) op(camera);
      long grown = GC.GetTotalMemory(true) - before;
      Equal(0L, camsdk_test_alloc_live(), "the SDK's blocks after 300 rounds");
      Check(memory.Received == memory.Freed && memory.Received > 300 * 14,
            "every block received was freed: " + memory.Received + " received, " +
                memory.Freed + " freed");
      Check(grown < 256 * 1024, "managed memory grew by " + grown + " bytes over 300 rounds");
    }
  }

  // A directory of libraries in another ABI version, or with a layout file that differs
  // from the binding's records, is refused by name before anything is loaded from it.
  static void LibrariesOfAnotherVersionOrLayoutAreRefused() {
    Check(Camsdk.Native.Layout.Differences(
              File.ReadAllText(Path.Combine(libraryDir, "camsdk_layout.json"))).Count == 0,
          "the build's layout file matches");
    string layout = File.ReadAllText(Path.Combine(libraryDir, "camsdk_layout.json"));
    var cases = new Dictionary<string, Action<string>> {
      {"ABI 1.0", dir => {
         File.Copy(Path.Combine(libraryDir, "camsdk_layout.json"), Path.Combine(dir, "camsdk_layout.json"));
         File.Copy(Path.Combine(libraryDir, Libraries.FileName("NEXAL_SnapCommand")),
                   Path.Combine(dir, "libNEXAL_SnapCommand.so.1.0"));
       }},
      {"a layout file of other sizes", dir => {
         File.WriteAllText(Path.Combine(dir, "camsdk_layout.json"),
                           layout.Replace("\"size\": 80,", "\"size\": 88,"));
         File.Copy(Path.Combine(libraryDir, Libraries.FileName("NEXAL_SnapCommand")),
                   Path.Combine(dir, Libraries.FileName("NEXAL_SnapCommand")));
       }},
      // camptp's records are held to the same facts: one member of the device info block
      // placed elsewhere in C than here refuses the directory.
      {"a camptp record's member misplaced", dir => {
         File.WriteAllText(Path.Combine(dir, "camsdk_layout.json"),
                           layout.Replace("\"operations\": 24", "\"operations\": 32"));
         File.Copy(Path.Combine(libraryDir, Libraries.FileName("NEXAL_SnapCommand")),
                   Path.Combine(dir, Libraries.FileName("NEXAL_SnapCommand")));
       }}};
    foreach (var c in cases) {
      string dir = Path.Combine(Path.GetTempPath(), "camsdk-mismatch-" + Guid.NewGuid());
      Directory.CreateDirectory(dir);
      try {
        c.Value(dir);
        using (var sim = new SimCamera())
        using (var camera = new CameraSession(sim, dir)) {
          var e = Throws<LibraryMismatchException>(() => camera.SnapCommand(1), c.Key);
          if (e != null) Check(e is CamsdkException && e.Result == 0x8007000B, c.Key + ": its result");
          if (e != null && c.Key.StartsWith("a camptp"))
            Check(e.Message.Contains("CamPtpDeviceInfo.operations: offset 24 here, 32 in C"),
                  c.Key + ": named: " + e.Message);
          Equal(0u, sim.Exchanges, c.Key + ": nothing sent");
        }
      } finally {
        Directory.Delete(dir, true);
      }
    }
  }

  static void OverPtpIp() {
    using (var sim = new SimCamera())
    using (var server = sim.Listen("127.0.0.1", 0))
    using (var transport = new PtpIpTransport("127.0.0.1:" + server.Port, 5000))
    using (var camera = new CameraSession(transport)) {
      transport.SetTimeout(5000);
      foreach (var name in new[] {"SetCamDataGrp1", "SetCamDataGroupFocus"})
        Operations[name](camera);
      Equal((string)reference["group1_read"], Hex(Bytes(camera.GetCamDataGrp1())), "group 1 read");
      SameEntries(reference["config_list"], camera.ConfigAPI(), "configuration list over PTP/IP");
      SameEntries(reference["focus_held"], sim.FocusEntries(), "focus entries over PTP/IP");
      Equal(5, camera.GetMovieFileInfo(7, 8).Count, "file listing over PTP/IP");
      Equal(1u, server.Connections, "one initiator");

      sim.FaultResponseCode(0x2019);
      Throws<CameraRefusedException>(() => camera.SnapCommand(1), "a refusal over PTP/IP");
      sim.ClearFaults();
      sim.FaultNetwork(SimCamera.NetShortLength);
      var e = Throws<EscapeFailedException>(() => camera.ConfigAPI(), "a protocol fault");
      if (e != null) Equal((uint)ResultCode.TransportProtocol, e.Result, "the protocol fault's result");
      if (e != null) Check(e.Message.Contains("CAMPTPIP_E_PROTOCOL (0x8007003A)"), "named: " + e.Message);
      Equal((uint)ResultCode.TransportProtocol, transport.Status, "broken");
      Throws<TransportException>(() => transport.ReadEvent(), "events of a broken connection");
      sim.ClearFaults();
      transport.Reconnect();
      Equal(0u, transport.Status, "in sync after reconnecting");

      sim.FaultNetwork(SimCamera.NetEvents);
      camera.SnapCommand(3);
      var ev = transport.ReadEvent(1000);
      Check(ev != null && ev.Code == 0xC001 && ev.Parameters.Count == 1 &&
                ev.Parameters[0] == sim.Exchanges,
            "the camera's event");
      var added = transport.ReadEvent(1000);
      Check(added != null && added.Code == 0x4002, "the snap's ObjectAdded");
      var complete = transport.ReadEvent(1000);
      Check(complete != null && complete.Code == 0x400D, "then its CaptureComplete");
      Check(transport.ReadEvent() == null, "no more events");
      var cameraId = transport.CameraIdentity;
      Check(System.Text.Encoding.ASCII.GetString(cameraId.Guid) == "camsim-responder" &&
                cameraId.Name == "camsim" && cameraId.ProtocolVersion == 0x00010000u,
            "the camera's identity");
      Check(PtpIpTransport.DefaultIdentity().Name == "camsdk", "the default identity");
      Throws<ArgumentOutOfRangeException>(() => new PtpIpIdentity(new byte[5], "x"), "a short GUID");
      using (var named = new PtpIpTransport("127.0.0.1:" + server.Port,
                                            new PtpIpIdentity(new byte[16], "caf\u00e9 host"), 5000))
        Check(named.Status == 0, "connected as a host of its own name");

      // Events without polling: handlers on the transport's thread, which may call it.
      var seen = new List<CameraEventArgs>();
      var third = new System.Threading.ManualResetEventSlim();
      EventHandler<CameraEventArgs> onEvent = (sender, got) => {
        if (got.Code != 0xC001) return;  // a snap's capture events go by
        lock (seen) seen.Add(got);
        if (seen.Count < 3) camera.SnapCommand(4);
        else third.Set();
        throw new InvalidOperationException("told to HandlerFailed; the events go on");
      };
      var failed = new List<HandlerFailedEventArgs>();
      EventHandler<HandlerFailedEventArgs> onFailure = (sender, f) => { lock (failed) failed.Add(f); };
      transport.HandlerFailed += onFailure;
      transport.EventReceived += onEvent;
      camera.SnapCommand(4);
      Check(third.Wait(10000), "three events through the handler");
      transport.EventReceived -= onEvent;
      lock (failed)
        Check(failed.Count == 3 && failed.All(f => f.Exception is InvalidOperationException &&
                                                   f.Event.Code == 0xC001),
              "each handler's exception told to HandlerFailed with its event");
      lock (seen) Check(seen.Count == 3 && seen.All(x => x.Code == 0xC001), "the handler's events");
      transport.Dispose();
      Throws<ObjectDisposedException>(() => camera.SnapCommand(1),
                                      "a session on a closed transport");
      sim.FaultNetwork(SimCamera.NetInitFail);
      var refused = Throws<TransportException>(
          () => new PtpIpTransport("127.0.0.1:" + server.Port, 2000), "Init Fail");
      if (refused != null) Equal((uint)ResultCode.PtpIpInitFail, refused.Result, "Init Fail's result");
      Throws<InvalidArgumentException>(() => new PtpIpTransport("127.0.0.1:0", 2000), "port 0");
    }
  }

  static int Main(string[] args) {
    if (args.Length == 3 && args[0] == "--child") {
      libraryDir = Path.GetFullPath(args[2]);
      Environment.SetEnvironmentVariable("CAMSDK_LIBRARY_DIR", libraryDir);
      return ChildRow(args[1]);
    }
    libraryDir = Path.GetFullPath(args[0]);
    sourceDir = Path.GetFullPath(args[1]);
    Environment.SetEnvironmentVariable("CAMSDK_LIBRARY_DIR", libraryDir);
    string facts = Path.Combine(libraryDir, "camsdk_reference.json");
    reference = Obj(Json.Parse(File.ReadAllText(facts)));
    var tests = new Dictionary<string, Action> {
      {"layout matches the header", LayoutMatchesTheHeader},
      {"every delegate is cdecl", EveryDelegateIsCdecl},
      {"names are the operation list's and the headers'", NamesAreTheOperationListsAndTheHeaders},
      {"the scenario gives what the C interface gives", TheScenarioGivesWhatTheCInterfaceGives},
      {"each fault gives the C result as its exception", EachFaultGivesTheCResultAsItsException},
      {"result codes and buffer sizes are the header's", ResultCodesAndBufferSizesAreTheHeaders},
      {"refusals carry the response code and its name", RefusalsCarryTheResponseCodeAndItsName},
      {"failures of the SDK and of Escape", FailuresOfTheSdkAndOfEscape},
      {"failed allocations and rounds leave nothing behind",
       FailedAllocationsAndRoundsLeaveNothingBehind},
      {"over PTP/IP", OverPtpIp},
      {"the standard operations", StandardOperations},
      {"the simulated camera's capture behaviours", SimCaptureBehaviours},
      {"libraries of another version or layout are refused",
       LibrariesOfAnotherVersionOrLayoutAreRefused},
    };
    LoadTestAllocator();
    foreach (var test in MisuseTests) tests.Add(test.Key, test.Value);
    foreach (var test in CallbackTests) tests.Add(test.Key, test.Value);
    foreach (var test in WiaTests) tests.Add(test.Key, test.Value);
    foreach (var test in tests) {
      int before = failures;
      try {
        test.Value();
      } catch (Exception e) {
        ++failures;
        Console.WriteLine("  FAILED: unexpected " + e);
      }
      Console.WriteLine((failures == before ? "ok    " : "FAIL  ") + test.Key);
    }
    GC.Collect();
    GC.WaitForPendingFinalizers();
    Check(SimCamera.Live == 0, "every simulated camera destroyed: " + SimCamera.Live + " live");
    Check(TaskMemory.Shared.Received == TaskMemory.Shared.Freed && TaskMemory.Shared.Freed > 0,
          "every block the SDK handed out freed");
    Console.WriteLine("{0} checks, {1} failed", checks, failures);
    return failures == 0 ? 0 : 1;
  }
}
