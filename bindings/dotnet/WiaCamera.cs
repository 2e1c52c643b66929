// A real camera on Windows (camwia.h): found through Windows Image Acquisition, as a
// device for a CameraSession, and its pictures listed, downloaded, taken and watched.
// Windows only: elsewhere every entry point throws PlatformNotSupportedException.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;
using System.Text;
using Camsdk.Native;

namespace Camsdk {

/// <summary>A WIA device as listed: <see cref="Id"/> is what <see cref="WiaCamera"/>
/// takes.</summary>
public sealed class WiaDevice {
  internal WiaDevice(string id, string name, string manufacturer, string description, uint type) {
    Id = id; Name = name; Manufacturer = manufacturer; Description = description; Type = type;
  }
  /// <summary>WIA_DIP_DEV_ID.</summary>
  public string Id { get; private set; }
  /// <summary>WIA_DIP_DEV_NAME: the name Windows shows.</summary>
  public string Name { get; private set; }
  /// <summary>WIA_DIP_VEND_DESC.</summary>
  public string Manufacturer { get; private set; }
  /// <summary>WIA_DIP_DEV_DESC.</summary>
  public string Description { get; private set; }
  /// <summary>WIA_DIP_DEV_TYPE: the STI device type in the high word (2: a camera).</summary>
  public uint Type { get; private set; }
}

/// <summary>An item of the camera's tree: a folder, or a file (a picture, a movie).</summary>
public sealed class WiaItem {
  internal WiaItem(string name, string fullName, string fileName, ulong size, Guid format,
                   DateTime? time, uint type, int? parent) {
    Name = name; FullName = fullName; FileName = fileName; Size = size; Format = format;
    Time = time; Type = type; Parent = parent;
  }
  /// <summary>WIA_IPA_ITEM_NAME.</summary>
  public string Name { get; private set; }
  /// <summary>WIA_IPA_FULL_ITEM_NAME: what the downloads take.</summary>
  public string FullName { get; private set; }
  /// <summary>The camera's file name, with its extension.</summary>
  public string FileName { get; private set; }
  /// <summary>WIA_IPA_ITEM_SIZE in bytes; 0 for a folder, or unknown.</summary>
  public ulong Size { get; private set; }
  /// <summary>WIA_IPA_FORMAT (Guid.Empty when none).</summary>
  public Guid Format { get; private set; }
  /// <summary>The capture time; null when the item has none.</summary>
  public DateTime? Time { get; private set; }
  /// <summary>WIA's item type flags (<see cref="WiaCamera.ItemFolder"/>, ...).</summary>
  public uint Type { get; private set; }
  /// <summary>The index of its folder in the list; null under the root.</summary>
  public int? Parent { get; private set; }
  /// <summary>True for an item with data to download.</summary>
  public bool IsFile { get { return (Type & WiaCamera.ItemFile) != 0 && (Type & WiaCamera.ItemFolder) == 0; } }
}

/// <summary>The events a watch delivers.</summary>
public enum WiaEvent : uint {
  /// <summary>WIA_EVENT_ITEM_CREATED: a new picture.</summary>
  ItemCreated = 1,
  /// <summary>WIA_EVENT_ITEM_DELETED.</summary>
  ItemDeleted = 2,
  /// <summary>WIA_EVENT_DEVICE_DISCONNECTED: the camera is gone.</summary>
  Disconnected = 3,
}

/// <summary>A camwia call failed: its result and the step camwia named.</summary>
[Serializable]
public class WiaException : CamsdkException {
  /// <summary>A failure with no operation named.</summary>
  public WiaException() {}
  /// <summary>A failure described by message.</summary>
  public WiaException(string message) : base(message) {}
  /// <summary>A failure described by message, caused by inner.</summary>
  public WiaException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Operation failed with result at step (camwia.h's CAMWIA_STEP_*).</summary>
  public WiaException(string operation, uint result, uint step)
      : base(operation, result, WiaCamera.Described(result, step)) {
    Step = step;
  }
  /// <summary>The step that failed (camwia.h's CAMWIA_STEP_*).</summary>
  public uint Step { get; private set; }
  /// <summary>For serialization.</summary>
  protected WiaException(System.Runtime.Serialization.SerializationInfo info,
                         System.Runtime.Serialization.StreamingContext context)
      : base(info, context) {}
}

/// <summary>A WIA camera: the one with a device ID (as <see cref="ListDevices"/> gives
/// it), else the first camera found. Its pointer belongs to the COM apartment of the
/// thread that opened it: the constructor joins the multithreaded apartment on that
/// thread unless it is in one, so that every thread may use it (a thread already in an
/// STA keeps the camera to itself). Failures throw <see cref="WiaException"/> with the
/// step; a download's file failures the <see cref="CamsdkIOException"/> family; what a
/// callback throws, as thrown. Dispose releases the camera once the calls
/// through it in flight have returned.</summary>
public sealed class WiaCamera : IDevice, IDisposable {
#pragma warning disable 1591  // camwia.h's names
  public const uint ItemImage = 1, ItemFile = 2, ItemFolder = 4;
  public const uint ENoWia = 0x80040201, ENoCamera = 0x80040202, ENoExtras = 0x80040203;
  public const uint ENoItem = 0x80040204, ESize = 0x80040205, ECancelled = 0x800704C7;
#pragma warning restore 1591
  const uint StepFile = 9, NoParent = 0xFFFFFFFF, DownloadOverwrite = 1;
  static readonly string[] Steps = {
    "none", "COM", "device manager", "enumerating devices", "properties", "creating the device",
    "IWiaItemExtras", "item tree", "finding the item", "file", "transfer", "device command",
    "event registration"};

  [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode)]
  struct Device {
    public IntPtr id, name, manufacturer, description;
    public uint type, reserved;
  }

  [StructLayout(LayoutKind.Sequential)]
  struct Item {
    public IntPtr name, fullName, fileName;
    public ulong size;
    public Guid format;
    public ushort year, month, dayOfWeek, day, hour, minute, second, ms;
    public uint type, parent;
  }

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int Progress(IntPtr context, ulong done, ulong total);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int Sink(IntPtr context, IntPtr bytes, uint size);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate void EventCallback(IntPtr context, uint wiaEvent, [MarshalAs(UnmanagedType.LPWStr)] string fullName);

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ListDevicesFn(uint flags, out IntPtr devices, out uint count, out uint step);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
  delegate int OpenFn(string id, out IntPtr device, out uint step);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void CloseFn(IntPtr device);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ListItemsFn(IntPtr device, out IntPtr items, out uint count, out uint step);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
  delegate int DownloadFn(IntPtr device, string fullName, string directory, uint flags, Progress progress,
                          IntPtr context, StringBuilder path, uint pathChars, out uint step);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl, CharSet = CharSet.Unicode)]
  delegate int ToSinkFn(IntPtr device, string fullName, Sink sink, Progress progress, IntPtr context,
                        out uint step);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int TakeFn(IntPtr device, out IntPtr item, out uint step);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int WatchFn(IntPtr device, EventCallback callback, IntPtr context, out IntPtr watch, out uint step);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void UnwatchFn(IntPtr watch);
  [DllImport("ole32.dll")] static extern int CoInitializeEx(IntPtr reserved, uint flags);

  sealed class Api {
    public ListDevicesFn listDevices; public OpenFn open; public CloseFn close; public ListItemsFn listItems;
    public DownloadFn download; public ToSinkFn toSink; public TakeFn take; public WatchFn watch;
    public UnwatchFn unwatch;
    public Api(string directory) {
      IntPtr lib = Libraries.Load(Path.Combine(directory, Libraries.FileName("camwia")));
      listDevices = Libraries.Function<ListDevicesFn>(lib, "camwia_list_devices");
      open = Libraries.Function<OpenFn>(lib, "camwia_open_device");
      close = Libraries.Function<CloseFn>(lib, "camwia_close_device");
      listItems = Libraries.Function<ListItemsFn>(lib, "camwia_list_items");
      download = Libraries.Function<DownloadFn>(lib, "camwia_download");
      toSink = Libraries.Function<ToSinkFn>(lib, "camwia_download_to_sink");
      take = Libraries.Function<TakeFn>(lib, "camwia_take_picture");
      watch = Libraries.Function<WatchFn>(lib, "camwia_watch_events");
      unwatch = Libraries.Function<UnwatchFn>(lib, "camwia_unwatch_events");
    }
  }
  static readonly Dictionary<string, Api> apis = new Dictionary<string, Api>();

  static Api ApiFor(string libraryDirectory) {
    if (!Libraries.Windows) throw new PlatformNotSupportedException("camwia: WIA exists only on Windows");
    string directory = Libraries.FindDirectory(libraryDirectory);
    lock (apis) {
      Api api;
      if (!apis.TryGetValue(directory, out api)) apis[directory] = api = new Api(directory);
      return api;
    }
  }

  // The camera's one reference, released with camwia_close_device once no call holds it.
  sealed class Handle_ : DeviceHandle {
    readonly CloseFn close;
    public Handle_(IntPtr device, CloseFn close) : base(true) {
      this.close = close;
      SetHandle(device);
      Device = device;
    }
    protected override bool ReleaseHandle() { close(handle); return true; }
  }

  readonly Api api;
  readonly Handle_ handle;

  internal static string Described(uint result, uint step) {
    return string.Format("at step {0} ({1})", step, step < Steps.Length ? Steps[step] : "?");
  }

  static void Fail(string operation, int hresult, uint step, string directory = null) {
    uint result = unchecked((uint)hresult);
    if (result < 0x80000000) return;
    switch ((ResultCode)result) {
      case ResultCode.InvalidArgument: throw new InvalidArgumentException(operation, result);
      case ResultCode.OutOfMemory: throw new CamsdkOutOfMemoryException(operation, result);
    }
    if (result == ECancelled) throw new OperationCanceledException(operation + ": stopped");
    Exception io = step == StepFile ? CamsdkIOException.For(operation, result, directory ?? "") : null;
    if (io != null) throw io;
    throw new WiaException(operation, result, step);
  }

  static string Text(IntPtr text) { return text == IntPtr.Zero ? "" : Marshal.PtrToStringUni(text); }

  static WiaItem ItemAt(IntPtr at) {
    var r = (Item)Marshal.PtrToStructure(at, typeof(Item));
    DateTime? time = null;
    if (r.year != 0) time = new DateTime(r.year, r.month, r.day, r.hour, r.minute, r.second, r.ms);
    return new WiaItem(Text(r.name), Text(r.fullName), Text(r.fileName), r.size, r.format, time, r.type,
                       r.parent == NoParent ? (int?)null : (int)r.parent);
  }

  static void Free(IntPtr block) {
    TaskMemory.Shared.Take(block);
    TaskMemory.Shared.Free(block);
  }

  /// <summary>The WIA cameras connected (every WIA device with allDevices), in WIA's
  /// order, loading camwia from libraryDirectory (else $CAMSDK_LIBRARY_DIR, else this
  /// assembly's directory).</summary>
  public static IReadOnlyList<WiaDevice> ListDevices(bool allDevices = false, string libraryDirectory = null) {
    Api api = ApiFor(libraryDirectory);
    IntPtr block;
    uint count, step;
    Fail("camwia_list_devices", api.listDevices(allDevices ? 1u : 0u, out block, out count, out step), step);
    try {
      var devices = new WiaDevice[count];
      int size = Marshal.SizeOf(typeof(Device));
      for (int i = 0; i < count; ++i) {
        var d = (Device)Marshal.PtrToStructure(new IntPtr(block.ToInt64() + (long)i * size), typeof(Device));
        devices[i] = new WiaDevice(Text(d.id), Text(d.name), Text(d.manufacturer), Text(d.description), d.type);
      }
      return Array.AsReadOnly(devices);
    } finally {
      if (count > 0) Free(block);
    }
  }

  /// <summary>Opens the camera with deviceId, or the first camera found (null).</summary>
  public WiaCamera(string deviceId = null, string libraryDirectory = null) {
    api = ApiFor(libraryDirectory);
    CoInitializeEx(IntPtr.Zero, 0);  // the MTA, unless the thread is in an apartment
    IntPtr device;
    uint step;
    Fail("camwia_open_device", api.open(deviceId, out device, out step), step);
    handle = new Handle_(device, api.close);
  }

  /// <summary>The camera's handle: what a CameraSession puts in its session
  /// (ObjectDisposedException once disposed).</summary>
  public DeviceHandle Handle {
    get {
      if (handle.IsClosed) throw new ObjectDisposedException("WiaCamera");
      return handle;
    }
  }

  /// <summary>Releases the camera once no call runs through it.</summary>
  public void Dispose() { handle.Dispose(); }

  T Call<T>(Func<IntPtr, T> call) { return handle.Use(call); }

  /// <summary>The camera's folders and files, folders before what they hold.</summary>
  public IReadOnlyList<WiaItem> ListItems() {
    IntPtr block = IntPtr.Zero;
    uint count = 0, step = 0;
    int hr = Call(d => api.listItems(d, out block, out count, out step));
    Fail("camwia_list_items", hr, step);
    try {
      var items = new WiaItem[count];
      int size = Marshal.SizeOf(typeof(Item));
      for (int i = 0; i < count; ++i) items[i] = ItemAt(new IntPtr(block.ToInt64() + (long)i * size));
      return Array.AsReadOnly(items);
    } finally {
      if (count > 0) Free(block);
    }
  }

  // One transfer's callbacks: what they raise stops it and is thrown after the call.
  sealed class Callbacks {
    ExceptionDispatchInfo failure;
    public readonly Progress Told;
    public Callbacks(IProgress<DownloadProgress> progress) {
      Told = (c, done, total) => Guard(() => { if (progress != null) progress.Report(new DownloadProgress(done, total)); });
    }
    public int Guard(Action body) {
      if (failure != null) return 1;
      try {
        body();
        return 0;
      } catch (Exception e) {
        failure = ExceptionDispatchInfo.Capture(e);
        return 1;
      }
    }
    public void ThrowCaught() { if (failure != null) failure.Throw(); }
  }

  /// <summary>Downloads the item into directory under the camera's file name made safe
  /// and returns the file's path: named only when every byte arrived, an existing file
  /// replaced only with overwrite (else FileExistsException). progress is told as the
  /// bytes arrive; an exception it throws stops the download (no file is left) and is
  /// thrown here.</summary>
  public string Download(string fullName, string directory, bool overwrite = false,
                         IProgress<DownloadProgress> progress = null) {
    if (fullName == null) throw new ArgumentNullException("fullName");
    if (directory == null) throw new ArgumentNullException("directory");
    var path = new StringBuilder(32768);
    var callbacks = new Callbacks(progress);
    uint step = 0;
    int hr = Call(d => api.download(d, fullName, directory, overwrite ? DownloadOverwrite : 0, callbacks.Told,
                                    IntPtr.Zero, path, (uint)path.Capacity, out step));
    GC.KeepAlive(callbacks);
    callbacks.ThrowCaught();
    Fail("camwia_download", hr, step, directory);
    return path.ToString();
  }

  /// <summary>Writes the item's bytes to stream and returns how many; the stream keeps
  /// what it was given before a failure. An exception the stream's Write or progress
  /// throws stops the transfer and is thrown here.</summary>
  public long DownloadTo(string fullName, Stream stream, IProgress<DownloadProgress> progress = null) {
    if (fullName == null) throw new ArgumentNullException("fullName");
    if (stream == null) throw new ArgumentNullException("stream");
    var callbacks = new Callbacks(progress);
    long written = 0;
    byte[] chunk = new byte[0];
    Sink took = (c, bytes, size) => callbacks.Guard(() => {
      if (chunk.Length < size) chunk = new byte[size];
      Marshal.Copy(bytes, chunk, 0, (int)size);
      stream.Write(chunk, 0, (int)size);
      written += size;
    });
    uint step = 0;
    int hr = Call(d => api.toSink(d, fullName, took, callbacks.Told, IntPtr.Zero, out step));
    GC.KeepAlive(took);
    GC.KeepAlive(callbacks);
    callbacks.ThrowCaught();
    Fail("camwia_download_to_sink", hr, step);
    return written;
  }

  /// <summary>Takes a picture: its item when WIA hands it out, else null (its
  /// <see cref="WiaEvent.ItemCreated"/> names it).</summary>
  public WiaItem TakePicture() {
    IntPtr block = IntPtr.Zero;
    uint step = 0;
    int hr = Call(d => api.take(d, out block, out step));
    Fail("camwia_take_picture", hr, step);
    if (block == IntPtr.Zero) return null;
    try {
      return ItemAt(block);
    } finally {
      Free(block);
    }
  }

  sealed class Watch : IDisposable {
    readonly UnwatchFn unwatch;
    readonly EventCallback keep;  // alive while registered
    IntPtr watch;
    public Watch(UnwatchFn unwatch, EventCallback keep, IntPtr watch) {
      this.unwatch = unwatch; this.keep = keep; this.watch = watch;
    }
    public void Dispose() {
      IntPtr w = System.Threading.Interlocked.Exchange(ref watch, IntPtr.Zero);
      if (w != IntPtr.Zero) unwatch(w);  // no callback under way after it
      GC.KeepAlive(keep);
    }
  }

  /// <summary>Delivers the camera's events to handler(event, fullName) on a thread WIA
  /// chooses, until the returned object is disposed. An exception the handler throws is
  /// written to the error output and dropped (WIA's thread has no one to give it to).</summary>
  public IDisposable WatchEvents(Action<WiaEvent, string> handler) {
    if (handler == null) throw new ArgumentNullException("handler");
    EventCallback keep = (c, e, name) => {
      try {
        handler((WiaEvent)e, name ?? "");
      } catch (Exception error) {
        Console.Error.WriteLine("camwia event handler: " + error);
      }
    };
    IntPtr watch = IntPtr.Zero;
    uint step = 0;
    int hr = Call(d => api.watch(d, keep, IntPtr.Zero, out watch, out step));
    Fail("camwia_watch_events", hr, step);
    return new Watch(api.unwatch, keep, watch);
  }
}

}  // namespace Camsdk
