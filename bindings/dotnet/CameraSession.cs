// CameraSession: one session of the SDK on one device, its buffers, and one method per
// operation.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using Camsdk.Native;

namespace Camsdk {

/// <summary>Frees the blocks the SDK hands out and counts them: after every call
/// Received (a list's entry array and each of its value blocks) equals Freed.</summary>
public sealed class TaskMemory {
  readonly Action<IntPtr> free;
  public long Received { get; private set; }
  public long Freed { get; private set; }
  /// <summary>The SDK's free function, unless another is given (a test allocator's).</summary>
  public TaskMemory(Action<IntPtr> free = null) { this.free = free ?? Libraries.TaskFree; }
  internal void Take(IntPtr block) { if (block != IntPtr.Zero) ++Received; }
  internal void Free(IntPtr block) {
    if (block == IntPtr.Zero) return;
    free(block);
    ++Freed;
  }
  /// <summary>The task memory of every session not given its own free function.</summary>
  public static readonly TaskMemory Shared = new TaskMemory();
}

/// <summary>A session of the SDK on one device. The session record and its four buffers
/// live in unmanaged memory owned by this object, at the documented minimum sizes unless
/// others are given; Dispose frees them. The libraries are loaded by file name from the
/// directory given, else $CAMSDK_LIBRARY_DIR, else the directory of this assembly, each
/// when its operation is first called. Every method returns on S_OK and throws for every
/// other result, S_FALSE included (see Errors.cs). Calls on one session must not overlap.
/// </summary>
public sealed class CameraSession : IDisposable {
  public const uint ShortCommandMinimum = 293, ShortResponseMinimum = 287,
                    LongCommandMinimum = 38, LongResponseDefault = 65536;
  /// <summary>The response's header bytes before the read data.</summary>
  public const uint ResponseHeaderSize = 30;

  IntPtr session;
  readonly IntPtr[] buffers = new IntPtr[4];
  readonly string directory, suffix;
  readonly Dictionary<string, Delegate> functions = new Dictionary<string, Delegate>();
  object device;  // kept alive with the session

  public TaskMemory TaskMemory { get; private set; }

  /// <summary>device: an IDevice (a SimCamera, a PtpIpTransport), or an IntPtr with the
  /// escape interface's layout (the camera's IWiaItemExtras on Windows). librarySuffix
  /// and taskMemory are for the SDK's test builds (NEXAL_Op_seam and their test
  /// allocator).</summary>
  public CameraSession(object device, string libraryDirectory = null,
                       uint shortCommandSize = ShortCommandMinimum,
                       uint shortResponseSize = ShortResponseMinimum,
                       uint longCommandSize = LongCommandMinimum,
                       uint longResponseSize = LongResponseDefault,
                       string librarySuffix = "", TaskMemory taskMemory = null) {
    directory = Libraries.FindDirectory(libraryDirectory);
    suffix = librarySuffix;
    TaskMemory = taskMemory ?? TaskMemory.Shared;
    int size = Marshal.SizeOf(typeof(CamSession));
    session = Marshal.AllocHGlobal(size);
    Zero(session, size);
    Device = device;
    ShortCommandSize = shortCommandSize;
    ShortResponseSize = shortResponseSize;
    LongCommandSize = longCommandSize;
    LongResponseSize = longResponseSize;
  }

  public void Dispose() {
    if (session == IntPtr.Zero) return;
    for (int i = 0; i < 4; ++i) {
      Marshal.FreeHGlobal(buffers[i]);
      buffers[i] = IntPtr.Zero;
    }
    Marshal.FreeHGlobal(session);
    session = IntPtr.Zero;
    GC.SuppressFinalize(this);
  }
  ~CameraSession() { Dispose(); }

  IntPtr Session {
    get {
      if (session == IntPtr.Zero) throw new ObjectDisposedException("CameraSession");
      return session;
    }
  }

  static int Offset(string member) { return (int)Marshal.OffsetOf(typeof(CamSession), member); }
  uint Read(string member) { return (uint)Marshal.ReadInt32(Session, Offset(member)); }
  void Write(string member, uint value) { Marshal.WriteInt32(Session, Offset(member), (int)value); }

  /// <summary>What goes into CamSession.device: an IDevice (SimCamera, PtpIpTransport),
  /// an IntPtr, or null.</summary>
  public object Device {
    get { return device; }
    set {
      device = value;
      WriteDevice();
    }
  }
  // The device's address, afresh: a provider that was disposed refuses to give one.
  void WriteDevice() {
    IntPtr address = device == null ? IntPtr.Zero
                     : device is IntPtr ? (IntPtr)device : ((IDevice)device).Device;
    Marshal.WriteIntPtr(Session, Offset("device"), address);
  }

  // Each size: a new zeroed buffer of that size.
  void SetBuffer(int index, string pointer, string sizeMember, uint size) {
    IntPtr buffer = Marshal.AllocHGlobal((int)Math.Max(size, 1u));
    Zero(buffer, (int)size);
    Marshal.WriteIntPtr(Session, Offset(pointer), buffer);
    Write(sizeMember, size);
    if (buffers[index] != IntPtr.Zero) Marshal.FreeHGlobal(buffers[index]);
    buffers[index] = buffer;
  }
  public uint ShortCommandSize {
    get { return Read("shortCommandSize"); }
    set { SetBuffer(0, "shortCommand", "shortCommandSize", value); }
  }
  public uint ShortResponseSize {
    get { return Read("shortResponseSize"); }
    set { SetBuffer(1, "shortResponse", "shortResponseSize", value); }
  }
  public uint LongCommandSize {
    get { return Read("longCommandSize"); }
    set { SetBuffer(2, "longCommand", "longCommandSize", value); }
  }
  public uint LongResponseSize {
    get { return Read("longResponseSize"); }
    set { SetBuffer(3, "longResponse", "longResponseSize", value); }
  }
  public uint LastCommandLength { get { return Read("lastCommandLength"); } }
  public uint LastResponseLength { get { return Read("lastResponseLength"); } }
  public bool LongPairInUse { get { return Read("longPairInUse") != 0; } }

  // ---- the functions ----------------------------------------------------------------

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int SnapFn(IntPtr session, ref ushort snap);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ClockFn(IntPtr session, ref CamClockAdj adjustment);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int Group1Fn(IntPtr session, ref CamDataGrp1 group);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int Group2Fn(IntPtr session, ref CamDataGrp2 group);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int Group4Fn(IntPtr session, ref CamDataGrp4 group);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ListFn(IntPtr session, ref TagEntryList list);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int FileInfoFn(IntPtr session, uint request, IntPtr files, int capacity,
                          out int count, IntPtr movies, out IntPtr data, out uint length);

  T Function<T>(string op) where T : class {
    Delegate function;
    if (!functions.TryGetValue(op, out function)) {
      IntPtr library = Libraries.Load(Path.Combine(directory,
                                                   Libraries.FileName("NEXAL_" + op + suffix)));
      function = (Delegate)(object)Libraries.Function<T>(library, "nxl_" + op);
      functions[op] = function;
    }
    return (T)(object)function;
  }

  // Runs one call with exchangeStarted cleared and throws for any result but S_OK.
  void Call(string op, Func<IntPtr, int> call) {
    WriteDevice();
    Write("exchangeStarted", 0);
    uint result = unchecked((uint)call(Session));
    Exception error = Results.ErrorFor("nxl_" + op, result, Read("exchangeStarted") != 0,
                                       Read(Read("longPairInUse") != 0 ? "longResponseSize"
                                                                       : "shortResponseSize"));
    GC.KeepAlive(this);
    if (error != null) throw error;
  }

  /// <summary>nxl_SnapCommand: sends the snap command with the 16-bit value snap.</summary>
  public void SnapCommand(ushort snap) {
    var f = Function<SnapFn>("SnapCommand");
    Call("SnapCommand", s => f(s, ref snap));
  }

  /// <summary>nxl_SetCamClockAdj: sends the clock adjustment unchanged.</summary>
  public void SetCamClockAdj(CamClockAdj adjustment) {
    var f = Function<ClockFn>("SetCamClockAdj");
    Call("SetCamClockAdj", s => f(s, ref adjustment));
  }

  /// <summary>nxl_SetCamDataGrp1: sends settings group 1.</summary>
  public void SetCamDataGrp1(CamDataGrp1 group) {
    var f = Function<Group1Fn>("SetCamDataGrp1");
    Call("SetCamDataGrp1", s => f(s, ref group));
  }

  /// <summary>nxl_GetCamDataGrp1: reads settings group 1. The result's mask and the
  /// fields it marks are the camera's; the other fields are those of baseRecord.</summary>
  public CamDataGrp1 GetCamDataGrp1(CamDataGrp1 baseRecord = default(CamDataGrp1)) {
    var f = Function<Group1Fn>("GetCamDataGrp1");
    Call("GetCamDataGrp1", s => f(s, ref baseRecord));
    return baseRecord;
  }

  /// <summary>nxl_SetCamDataGrp2: sends settings group 2 (field must hold 16 bytes).</summary>
  public void SetCamDataGrp2(CamDataGrp2 group) {
    if (group.field == null || group.field.Length != 16)
      throw new ArgumentException("CamDataGrp2.field must hold 16 bytes");
    var f = Function<Group2Fn>("SetCamDataGrp2");
    Call("SetCamDataGrp2", s => f(s, ref group));
  }

  /// <summary>nxl_SetCamDataGrp4: sends settings group 4 (field11 must hold 6 bytes).</summary>
  public void SetCamDataGrp4(CamDataGrp4 group) {
    if (group.field11 == null || group.field11.Length != 6)
      throw new ArgumentException("CamDataGrp4.field11 must hold 6 bytes");
    var f = Function<Group4Fn>("SetCamDataGrp4");
    Call("SetCamDataGrp4", s => f(s, ref group));
  }

  /// <summary>nxl_GetCamDataGroupMovie: reads the movie data group's entries.</summary>
  public List<TagEntry> GetCamDataGroupMovie() { return ReadList("GetCamDataGroupMovie"); }

  /// <summary>nxl_ConfigAPI: reads the camera's configuration list.</summary>
  public List<TagEntry> ConfigAPI() { return ReadList("ConfigAPI"); }

  List<TagEntry> ReadList(string op) {
    var f = Function<ListFn>(op);
    var list = new TagEntryList();
    Call(op, s => f(s, ref list));
    return TakeList(list);
  }

  // Copies a list the SDK returned into managed objects and frees it, values first,
  // whatever happens while copying.
  List<TagEntry> TakeList(TagEntryList list) {
    int size = Marshal.SizeOf(typeof(Native.TagEntry));
    var native = new Native.TagEntry[list.count];
    for (int i = 0; i < native.Length; ++i)
      native[i] = (Native.TagEntry)Marshal.PtrToStructure(
          new IntPtr(list.entries.ToInt64() + (long)i * size), typeof(Native.TagEntry));
    TaskMemory.Take(list.entries);
    foreach (var e in native) TaskMemory.Take(e.value);
    try {
      var entries = new List<TagEntry>(native.Length);
      foreach (var e in native) {
        var entry = new TagEntry(e.tag, e.type, e.count, null);
        if (e.value != IntPtr.Zero) {
          entry.Value = new byte[entry.ValueSize];
          Marshal.Copy(e.value, entry.Value, 0, entry.Value.Length);
        }
        entries.Add(entry);
      }
      return entries;
    } finally {
      foreach (var e in native) TaskMemory.Free(e.value);
      TaskMemory.Free(list.entries);
    }
  }

  /// <summary>nxl_SetCamDataGroupFocus: sends entries as the focus data group. Each
  /// value must hold at least Count * element size bytes (ArgumentException otherwise:
  /// the SDK would read that many); a count with no value, or a type above 12, is the
  /// SDK's to refuse (InvalidArgumentException).</summary>
  public void SetCamDataGroupFocus(IList<TagEntry> entries) {
    int size = Marshal.SizeOf(typeof(Native.TagEntry));
    IntPtr array = Marshal.AllocHGlobal(Math.Max(entries.Count, 1) * size);
    var values = new List<IntPtr>();
    try {
      for (int i = 0; i < entries.Count; ++i) {
        TagEntry e = entries[i];
        if (e.Value != null && e.Value.Length < e.ValueSize)
          throw new ArgumentException(string.Format(
              "entries[{0}]: {1} value bytes, {2} needed", i, e.Value.Length, e.ValueSize));
        IntPtr value = IntPtr.Zero;
        if (e.Value != null) {
          value = Marshal.AllocHGlobal(Math.Max(e.Value.Length, 1));
          values.Add(value);
          Marshal.Copy(e.Value, 0, value, e.Value.Length);
        }
        var native = new Native.TagEntry {tag = e.Tag, type = e.Type, count = e.Count,
                                          value = value};
        Marshal.StructureToPtr(native, new IntPtr(array.ToInt64() + (long)i * size), false);
      }
      var list = new TagEntryList { count = (uint)entries.Count, entries = array };
      var f = Function<ListFn>("SetCamDataGroupFocus");
      Call("SetCamDataGroupFocus", s => f(s, ref list));
    } finally {
      foreach (IntPtr value in values) Marshal.FreeHGlobal(value);
      Marshal.FreeHGlobal(array);
    }
  }

  /// <summary>nxl_GetMovieFileInfo: lists the camera's files. request is the command's
  /// parameter; up to capacity files are decoded; with movies, the movie files' extra
  /// records too.</summary>
  public FileListing GetMovieFileInfo(uint request = 0, int capacity = 64, bool movies = true) {
    if (capacity < 0) throw new ArgumentOutOfRangeException("capacity");
    int fileSize = Marshal.SizeOf(typeof(FileInfoRecord));
    int movieSize = Marshal.SizeOf(typeof(MovieInfoRecord));
    IntPtr files = AllocZeroed(Math.Max(capacity, 1) * fileSize);
    IntPtr movieRecords = movies ? AllocZeroed(Math.Max(capacity, 1) * movieSize) : IntPtr.Zero;
    try {
      var f = Function<FileInfoFn>("GetMovieFileInfo");
      int count = 0;
      IntPtr data = IntPtr.Zero;
      uint length = 0;
      Call("GetMovieFileInfo",
           s => f(s, request, files, capacity, out count, movieRecords, out data, out length));
      int filled = Math.Max(0, Math.Min(count, capacity));
      long raw = Math.Max(0, (long)length - ResponseHeaderSize);
      var listing = new FileListing {Count = count, Files = new FileInfo[filled],
                                     Movies = new MovieInfo[filled], Raw = new byte[raw]};
      if (data != IntPtr.Zero) Marshal.Copy(data, listing.Raw, 0, listing.Raw.Length);
      for (int i = 0; i < filled; ++i) {
        var r = (FileInfoRecord)Marshal.PtrToStructure(
            new IntPtr(files.ToInt64() + (long)i * fileSize), typeof(FileInfoRecord));
        listing.Files[i] = new FileInfo { TypeTag = FileInfo.Text(r.typeTag), Value32 = r.value32,
                                          Value64 = r.value64, Name = FileInfo.Text(r.name) };
        if (!movies || !listing.Files[i].TypeTag.StartsWith("MOV", StringComparison.Ordinal))
          continue;
        var m = (MovieInfoRecord)Marshal.PtrToStructure(
            new IntPtr(movieRecords.ToInt64() + (long)i * movieSize), typeof(MovieInfoRecord));
        listing.Movies[i] = new MovieInfo { TypeTag = FileInfo.Text(m.typeTag), Value32 = m.value32,
                                            Value64 = m.value64, Name = FileInfo.Text(m.name),
                                            SecondText = FileInfo.Text(m.secondText) };
      }
      return listing;
    } finally {
      Marshal.FreeHGlobal(files);
      if (movieRecords != IntPtr.Zero) Marshal.FreeHGlobal(movieRecords);
    }
  }

  static void Zero(IntPtr block, int size) { Marshal.Copy(new byte[size], 0, block, size); }
  static IntPtr AllocZeroed(int size) {
    IntPtr block = Marshal.AllocHGlobal(size);
    Zero(block, size);
    return block;
  }
}

}  // namespace Camsdk
