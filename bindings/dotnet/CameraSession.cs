// CameraSession: one session of the SDK on one device, its buffers, and one method per
// operation.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;
using Camsdk.Native;

namespace Camsdk {

/// <summary>Frees the blocks the SDK hands out and counts them: after every call
/// Received (a list's entry array and each of its value blocks) equals Freed.</summary>
public sealed class TaskMemory {
  readonly Action<IntPtr> free;
  long received, freed;
  /// <summary>The blocks the SDK handed out.</summary>
  public long Received { get { return Interlocked.Read(ref received); } }
  /// <summary>The blocks freed.</summary>
  public long Freed { get { return Interlocked.Read(ref freed); } }
  /// <summary>The SDK's free function, unless another is given (a test allocator's).</summary>
  public TaskMemory(Action<IntPtr> free = null) { this.free = free ?? Libraries.TaskFree; }
  internal void Take(IntPtr block) { if (block != IntPtr.Zero) Interlocked.Increment(ref received); }
  internal void Free(IntPtr block) {
    if (block == IntPtr.Zero) return;
    free(block);
    Interlocked.Increment(ref freed);
  }
  /// <summary>The task memory of every session not given its own free function.</summary>
  public static readonly TaskMemory Shared = new TaskMemory();
}

/// <summary>A session of the SDK on one device. The session record and its four buffers
/// live in unmanaged memory owned by this object (behind SafeHandles), at the documented
/// minimum sizes unless others are given; Dispose frees them. The libraries are loaded by
/// file name from the directory given, else $CAMSDK_LIBRARY_DIR, else the directory of
/// this assembly, each when its operation is first called. Every method returns on S_OK
/// and throws a <see cref="CamsdkException"/> for every other result, S_FALSE included.
///
/// A session may be shared between threads: its calls are serialised (one at a time on
/// its session record), and changing a buffer size or the device, or Dispose, waits for
/// the call in flight. The device's native object is held open for each call.</summary>
public sealed partial class CameraSession : IDisposable {
  /// <summary>CAM_SHORT_COMMAND_MIN_SIZE.</summary>
  public const uint ShortCommandMinimum = 293;
  /// <summary>CAM_SHORT_RESPONSE_MIN_SIZE.</summary>
  public const uint ShortResponseMinimum = 287;
  /// <summary>CAM_LONG_COMMAND_MIN_SIZE.</summary>
  public const uint LongCommandMinimum = 38;
  /// <summary>The long response buffer's default size: the simulated camera's longest
  /// answer many times over (set it to what your camera's longest answer needs).</summary>
  public const uint LongResponseDefault = 65536;
  /// <summary>The response's header bytes before the read data.</summary>
  public const uint ResponseHeaderSize = 30;

  readonly object gate = new object();  // one call at a time; resizes and Dispose wait
  UnmanagedBlock session;  // null once disposed
  readonly UnmanagedBlock[] buffers = new UnmanagedBlock[4];
  // The file listing's records and their decoding, reused by every listing (under gate):
  // the blocks are all zero between calls, as a new one would be.
  UnmanagedBlock fileRecords, movieRecords;
  FileInfoFn listing;  // nxl_GetMovieFileInfo, once loaded
  readonly ListingDecoder decoder = new ListingDecoder();

  /// <summary>What a call on this session from one of its own callbacks (a progress
  /// handler, a download's stream) throws: the session is in the middle of the call that
  /// runs the callback.</summary>
  internal const string NestedCall = "a callback may not call the session that is running it";

  // Takes the session's lock; a thread that holds it already is inside one of this
  // session's calls (a callback of it), and is refused rather than let in.
  void Enter() {
    if (Monitor.IsEntered(gate)) throw new InvalidOperationException(NestedCall);
    Monitor.Enter(gate);
  }
  readonly string directory, suffix;
  readonly Dictionary<string, Delegate> functions = new Dictionary<string, Delegate>();
  IDevice device;

  /// <summary>The blocks the SDK handed to this session, and their free function.</summary>
  public TaskMemory TaskMemory { get; private set; }

  /// <summary>A session on device: a <see cref="SimCamera"/>, a
  /// <see cref="PtpIpTransport"/>, an <see cref="ExternalDevice"/>, or null (every call
  /// then throws <see cref="NoDeviceException"/>). Sizes above 2^31 - 1 throw
  /// ArgumentOutOfRangeException. librarySuffix and taskMemory are for the SDK's test
  /// builds (NEXAL_Op_seam and their test allocator).</summary>
  public CameraSession(IDevice device, string libraryDirectory = null,
                       uint shortCommandSize = ShortCommandMinimum,
                       uint shortResponseSize = ShortResponseMinimum,
                       uint longCommandSize = LongCommandMinimum,
                       uint longResponseSize = LongResponseDefault,
                       string librarySuffix = "", TaskMemory taskMemory = null) {
    directory = Libraries.FindDirectory(libraryDirectory);
    suffix = librarySuffix ?? "";
    TaskMemory = taskMemory ?? TaskMemory.Shared;
    session = new UnmanagedBlock(Marshal.SizeOf(typeof(CamSession)));
    try {
      Device = device;
      ShortCommandSize = shortCommandSize;
      ShortResponseSize = shortResponseSize;
      LongCommandSize = longCommandSize;
      LongResponseSize = longResponseSize;
    } catch {
      Dispose();
      throw;
    }
  }

  /// <summary>Frees the session's memory once the call in flight (if any) has returned.
  /// Safe to call again and from several threads at once; from a callback of this
  /// session's own call it throws InvalidOperationException.</summary>
  public void Dispose() {
    Enter();
    try {
      if (session == null) return;
      for (int i = 0; i < 4; ++i) {
        if (buffers[i] != null) buffers[i].Dispose();
        buffers[i] = null;
      }
      foreach (var block in new[] {fileRecords, movieRecords})
        if (block != null) block.Dispose();
      fileRecords = movieRecords = null;
      session.Dispose();
      session = null;
    } finally {
      Monitor.Exit(gate);
    }
  }

  IntPtr Session {  // callers hold gate
    get {
      if (session == null) throw new ObjectDisposedException("CameraSession");
      return session.Address;
    }
  }

  static int OffsetOf(string member) { return (int)Marshal.OffsetOf(typeof(CamSession), member); }
  static readonly int DeviceAt = OffsetOf("device"), ExchangeStartedAt = OffsetOf("exchangeStarted"),
      LongPairInUseAt = OffsetOf("longPairInUse"), ShortResponseSizeAt = OffsetOf("shortResponseSize"),
      LongResponseSizeAt = OffsetOf("longResponseSize");
  uint Read(string member) {
    int at = OffsetOf(member);
    Enter();
    try {
      return (uint)Marshal.ReadInt32(Session, at);
    } finally {
      Monitor.Exit(gate);
    }
  }
  uint ReadHeld(int at) { return (uint)Marshal.ReadInt32(Session, at); }  // callers hold gate

  /// <summary>The device the session talks to (see the constructor). A disposed provider
  /// is refused (ObjectDisposedException) before it is stored; setting it waits for the
  /// call in flight.</summary>
  public IDevice Device {
    get {
      Enter();
      try {
        return device;
      } finally {
        Monitor.Exit(gate);
      }
    }
    set {
      if (value != null && value.Handle.IsClosed)  // Handle throws once disposed
        throw new ObjectDisposedException(value.GetType().Name);
      Enter();
      try {
        var unused = Session;  // a disposed session takes nothing
        device = value;
      } finally {
        Monitor.Exit(gate);
      }
    }
  }

  // Each size: a new zeroed buffer of that size, swapped in between calls.
  void SetBuffer(int index, string pointer, string sizeMember, uint size, string argument) {
    if (size > int.MaxValue)
      throw new ArgumentOutOfRangeException(argument, size, "above 2^31 - 1 bytes");
    var buffer = new UnmanagedBlock(size);
    try {
      Enter();
    } catch {
      buffer.Dispose();
      throw;
    }
    try {
      try {
        Marshal.WriteIntPtr(Session, OffsetOf(pointer), buffer.Address);
      } catch {
        buffer.Dispose();
        throw;
      }
      Marshal.WriteInt32(Session, OffsetOf(sizeMember), unchecked((int)size));
      if (buffers[index] != null) buffers[index].Dispose();
      buffers[index] = buffer;
    } finally {
      Monitor.Exit(gate);
    }
  }
  /// <summary>The short command buffer's size (a new zeroed buffer when set).</summary>
  public uint ShortCommandSize {
    get { return Read("shortCommandSize"); }
    set { SetBuffer(0, "shortCommand", "shortCommandSize", value, "ShortCommandSize"); }
  }
  /// <summary>The short response buffer's size (a new zeroed buffer when set).</summary>
  public uint ShortResponseSize {
    get { return Read("shortResponseSize"); }
    set { SetBuffer(1, "shortResponse", "shortResponseSize", value, "ShortResponseSize"); }
  }
  /// <summary>The long command buffer's size (a new zeroed buffer when set).</summary>
  public uint LongCommandSize {
    get { return Read("longCommandSize"); }
    set { SetBuffer(2, "longCommand", "longCommandSize", value, "LongCommandSize"); }
  }
  /// <summary>The long response buffer's size (a new zeroed buffer when set).</summary>
  public uint LongResponseSize {
    get { return Read("longResponseSize"); }
    set { SetBuffer(3, "longResponse", "longResponseSize", value, "LongResponseSize"); }
  }
  /// <summary>CamSession.lastCommandLength, as the latest exchange left it.</summary>
  public uint LastCommandLength { get { return Read("lastCommandLength"); } }
  /// <summary>CamSession.lastResponseLength, as the latest exchange left it.</summary>
  public uint LastResponseLength { get { return Read("lastResponseLength"); } }
  /// <summary>CamSession.longPairInUse, as the latest exchange left it.</summary>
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
    lock (functions) {
      if (functions.TryGetValue(op, out function)) return (T)(object)function;
      IntPtr library = Libraries.Load(Path.Combine(directory,
                                                   Libraries.FileName("NEXAL_" + op + suffix)));
      function = (Delegate)(object)Libraries.Function<T>(library, "nxl_" + op);
      functions[op] = function;
    }
    return (T)(object)function;
  }

  // Runs one call with exchangeStarted cleared, the device held open, and throws for any
  // result but S_OK.
  void Call(string op, Func<IntPtr, int> call) { Invoke("nxl_" + op, call); }

  // The same for any function of the SDK's, named `name` in the exceptions.
  void Invoke(string name, Func<IntPtr, int> call) { Invoke<object>(name, call, null); }

  // The same, and on S_OK take (may be null) copies what the call returned, still under
  // the session's lock: what points into the session's buffers is valid only until the
  // next call.
  T Invoke<T>(string name, Func<IntPtr, int> call, Func<T> take) {
    Exception error;
    T taken = default(T);
    Enter();
    try {
      error = CallHeld(name, call);
      if (error == null && take != null) taken = take();
    } finally {
      Monitor.Exit(gate);
    }
    if (error != null) throw error;
    return taken;
  }

  // One call on the session record (the caller holds gate); the exception for its result,
  // null for S_OK.
  Exception CallHeld(string name, Func<IntPtr, int> call) {
    uint result, size;
    bool started;
    IntPtr record = Session;
    DeviceHandle handle = device == null ? null : device.Handle;
    bool held = false;
    try {
      if (handle != null) handle.DangerousAddRef(ref held);  // a closed one refuses
      Marshal.WriteIntPtr(record, DeviceAt, handle == null ? IntPtr.Zero : handle.Device);
      Marshal.WriteInt32(record, ExchangeStartedAt, 0);
      result = unchecked((uint)call(record));
      started = ReadHeld(ExchangeStartedAt) != 0;
      // The response buffer's size of the pair the call used, for an answer that did
      // not fit it.
      size = ReadHeld(ReadHeld(LongPairInUseAt) != 0 ? LongResponseSizeAt : ShortResponseSizeAt);
    } finally {
      if (held) handle.DangerousRelease();
    }
    return Results.ErrorFor(name, result, started, size);
  }

  /// <summary>nxl_SnapCommand: sends the snap command with the 16-bit value snap, as it is
  /// (what a value asks for is the camera's; the demo and the examples send 0x0102).</summary>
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

  /// <summary>nxl_SetCamDataGrp2: sends settings group 2 (Field must hold 16 bytes).</summary>
  public void SetCamDataGrp2(CamDataGrp2 group) {
    if (group.Field == null || group.Field.Length != 16)
      throw new ArgumentException("CamDataGrp2.Field must hold 16 bytes", "group");
    var f = Function<Group2Fn>("SetCamDataGrp2");
    Call("SetCamDataGrp2", s => f(s, ref group));
  }

  /// <summary>nxl_SetCamDataGrp4: sends settings group 4 (Field11 must hold 6 bytes).</summary>
  public void SetCamDataGrp4(CamDataGrp4 group) {
    if (group.Field11 == null || group.Field11.Length != 6)
      throw new ArgumentException("CamDataGrp4.Field11 must hold 6 bytes", "group");
    var f = Function<Group4Fn>("SetCamDataGrp4");
    Call("SetCamDataGrp4", s => f(s, ref group));
  }

  /// <summary>nxl_GetCamDataGroupMovie: reads the movie data group's entries.</summary>
  public IReadOnlyList<TagEntry> GetCamDataGroupMovie() { return ReadList("GetCamDataGroupMovie"); }

  /// <summary>nxl_ConfigAPI: reads the camera's configuration list.</summary>
  public IReadOnlyList<TagEntry> ConfigAPI() { return ReadList("ConfigAPI"); }

  IReadOnlyList<TagEntry> ReadList(string op) {
    var f = Function<ListFn>(op);
    var list = new TagEntryList();
    return Invoke("nxl_" + op, s => f(s, ref list), () => TakeList(list)).AsReadOnly();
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
      foreach (var e in native) entries.Add(TagEntry.Copy(e));
      return entries;
    } finally {
      foreach (var e in native) TaskMemory.Free(e.value);
      TaskMemory.Free(list.entries);
    }
  }

  /// <summary>nxl_SetCamDataGroupFocus: sends entries as the focus data group. A null
  /// list or entry throws ArgumentNullException; each value must hold at least Count *
  /// element size bytes (ArgumentException otherwise: the SDK would read that many); a
  /// count with no value, or a type above 12, is the SDK's to refuse
  /// (<see cref="InvalidArgumentException"/>).</summary>
  public void SetCamDataGroupFocus(IList<TagEntry> entries) {
    if (entries == null) throw new ArgumentNullException("entries");
    var snapshot = new TagEntry[entries.Count];  // another thread may change the list
    entries.CopyTo(snapshot, 0);
    int size = Marshal.SizeOf(typeof(Native.TagEntry));
    for (int i = 0; i < snapshot.Length; ++i) {
      TagEntry e = snapshot[i];
      if (e == null) throw new ArgumentNullException("entries", "entries[" + i + "] is null");
      if (e.Value != null && e.Value.Length < e.ValueSize)
        throw new ArgumentException(string.Format(
            "entries[{0}]: {1} value bytes, {2} needed", i, e.Value.Length, e.ValueSize),
            "entries");
    }
    var blocks = new List<UnmanagedBlock>();
    try {
      var array = new UnmanagedBlock(Sizes.Of("entries", snapshot.Length, size));
      blocks.Add(array);
      for (int i = 0; i < snapshot.Length; ++i) {
        TagEntry e = snapshot[i];
        IntPtr value = IntPtr.Zero;
        if (e.Value != null) {
          var block = new UnmanagedBlock(e.Value.Length);
          blocks.Add(block);
          value = block.Address;
          Marshal.Copy(e.Value, 0, value, e.Value.Length);
        }
        var native = new Native.TagEntry {tag = e.Tag, type = e.Type, count = e.Count,
                                          value = value};
        Marshal.StructureToPtr(native, new IntPtr(array.Address.ToInt64() + (long)i * size),
                               false);
      }
      var list = new TagEntryList { count = (uint)snapshot.Length, entries = array.Address };
      var f = Function<ListFn>("SetCamDataGroupFocus");
      Call("SetCamDataGroupFocus", s => f(s, ref list));
    } finally {
      foreach (var block in blocks) block.Dispose();
    }
  }

  /// <summary>nxl_GetMovieFileInfo: lists the camera's files. request is the command's
  /// parameter, sent as it is (its meaning is the camera's; 0, the default, as the demo
  /// and the examples send); up to capacity files are decoded (ArgumentOutOfRangeException for a
  /// negative capacity, or one whose records do not fit 2 GiB); with movies, the movie
  /// files' extra records too.</summary>
  public FileListing GetMovieFileInfo(uint request = 0, int capacity = 64, bool movies = true) {
    long fileBytes = Sizes.Of("capacity", capacity, ListingDecoder.FileSize);
    long movieBytes = Sizes.Of("capacity", capacity, ListingDecoder.MovieSize);
    var f = listing ?? (listing = Function<FileInfoFn>("GetMovieFileInfo"));
    int count = 0;
    IntPtr data = IntPtr.Zero;
    uint length = 0;
    IntPtr files = IntPtr.Zero, movieAddress = IntPtr.Zero;
    Func<IntPtr, int> call = s => {
      files = Scratch(ref fileRecords, fileBytes);
      movieAddress = movies ? Scratch(ref movieRecords, movieBytes) : IntPtr.Zero;
      return f(s, request, files, capacity, out count, movieAddress, out data, out length);
    };
    return Invoke("nxl_GetMovieFileInfo", call, () => {
      int filled = Math.Max(0, Math.Min(count, capacity));
      long rawLength = Math.Max(0, (long)length - ResponseHeaderSize);
      var raw = new byte[rawLength];
      if (data != IntPtr.Zero) Marshal.Copy(data, raw, 0, raw.Length);
      var fileList = new CameraFileInfo[filled];
      var movieList = new CameraMovieInfo[filled];
      decoder.Take(files, filled, ListingDecoder.FileSize);
      for (int i = 0; i < filled; ++i) fileList[i] = decoder.File(i);
      if (movies) {
        decoder.Take(movieAddress, filled, ListingDecoder.MovieSize);
        for (int i = 0; i < filled; ++i)
          if (fileList[i].TypeTag.StartsWith("MOV", StringComparison.Ordinal))
            movieList[i] = decoder.Movie(i);
      }
      return new FileListing(count, fileList, movieList, raw);
    });
  }

  // A reused block of at least bytes (under gate), all zero.
  static IntPtr Scratch(ref UnmanagedBlock block, long bytes) {
    if (block == null || block.Size < bytes) {
      var bigger = new UnmanagedBlock(bytes);
      if (block != null) block.Dispose();
      block = bigger;
    }
    return block.Address;
  }
}

}  // namespace Camsdk
