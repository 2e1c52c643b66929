// The standard PTP operations (camptp.h) on a CameraSession: the device's DeviceInfo, the
// camera's objects, and downloads to a Stream with IProgress<T> and a CancellationToken.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using System.Runtime.ExceptionServices;
using System.Threading;
using System.Threading.Tasks;
using Camsdk.Native;

namespace Camsdk {

/// <summary>The camera's DeviceInfo dataset (camptp_get_device_info).</summary>
public sealed class PtpDeviceInfo {
  /// <summary>The PTP version, 100 for 1.00.</summary>
  public ushort StandardVersion { get; internal set; }
  /// <summary>The operation codes the camera supports.</summary>
  public IReadOnlyList<ushort> Operations { get; internal set; }
  /// <summary>The event codes it raises.</summary>
  public IReadOnlyList<ushort> Events { get; internal set; }
  /// <summary>Its device property codes.</summary>
  public IReadOnlyList<ushort> Properties { get; internal set; }
  /// <summary>The manufacturer, model, device version and serial number, as it sent them.</summary>
  public string Manufacturer { get; internal set; }
  /// <summary>The model.</summary>
  public string Model { get; internal set; }
  /// <summary>The device version.</summary>
  public string DeviceVersion { get; internal set; }
  /// <summary>The serial number.</summary>
  public string SerialNumber { get; internal set; }
}

/// <summary>An object of the camera and its ObjectInfo (camptp_get_object_info).
/// FileName is the camera's text, not a safe path.</summary>
public sealed class PtpObjectInfo {
  /// <summary>The object's handle.</summary>
  public uint Handle { get; internal set; }
  /// <summary>The storage that holds it.</summary>
  public uint StorageId { get; internal set; }
  /// <summary>Its format code (0x3801 a JPEG still, 0x300D a movie, ...).</summary>
  public ushort Format { get; internal set; }
  /// <summary>Its size in bytes, as the camera announces it.</summary>
  public uint Size { get; internal set; }
  /// <summary>The camera's file name ("" when it has none).</summary>
  public string FileName { get; internal set; }
  /// <summary>The capture date, "YYYYMMDDThhmmss".</summary>
  public string CaptureDate { get; internal set; }
}

/// <summary>How far a download has come.</summary>
public readonly struct DownloadProgress : IEquatable<DownloadProgress> {
  /// <summary>done of total bytes.</summary>
  public DownloadProgress(ulong done, ulong total) {
    Done = done;
    Total = total;
  }
  /// <summary>Bytes received so far.</summary>
  public ulong Done { get; }
  /// <summary>The object's size.</summary>
  public ulong Total { get; }
  /// <summary>Both the same.</summary>
  public bool Equals(DownloadProgress other) { return Done == other.Done && Total == other.Total; }
  /// <summary>A DownloadProgress with both the same.</summary>
  public override bool Equals(object obj) { return obj is DownloadProgress && Equals((DownloadProgress)obj); }
  /// <summary>From both.</summary>
  public override int GetHashCode() { return Done.GetHashCode() * 31 + Total.GetHashCode(); }
  /// <summary>Both the same.</summary>
  public static bool operator ==(DownloadProgress a, DownloadProgress b) { return a.Equals(b); }
  /// <summary>Not both the same.</summary>
  public static bool operator !=(DownloadProgress a, DownloadProgress b) { return !a.Equals(b); }
  /// <summary>"done of total bytes".</summary>
  public override string ToString() { return string.Format("{0} of {1} bytes", Done, Total); }
}

/// <summary>How camptp_download_to_directory treats a file of the final name.</summary>
[Flags]
public enum DownloadOptions : uint {
  /// <summary>Refuse it (<see cref="ResultCode.PtpFileExists"/>).</summary>
  None = 0,
  /// <summary>Replace it, once the new file is complete (CAMPTP_DOWNLOAD_OVERWRITE).</summary>
  Overwrite = 1,
}

public sealed partial class CameraSession {
  const uint AllStorages = 0xFFFFFFFF;
  const int ObjectInfoSize = 52 + 4 * 768;  // CamPtpObjectInfo
  const int PathSize = 4096;  // the final path's buffer (directory, separator, name)

  delegate int DeviceInfoFn(IntPtr session, out IntPtr info);
  delegate int HandlesFn(IntPtr session, uint storage, uint format, uint parent, out IntPtr handles,
                         out uint count);
  delegate int ObjectInfoFn(IntPtr session, uint handle, IntPtr info);
  delegate int SinkFn(IntPtr context, IntPtr bytes, uint size);
  delegate void ProgressFn(IntPtr context, ulong done, ulong total);
  delegate int DownloadFn(IntPtr session, uint handle, uint chunkSize, SinkFn sink, ProgressFn progress,
                          IntPtr context);
  delegate int DirectoryFn(IntPtr session, uint handle, byte[] directory, uint flags, uint chunkSize,
                           ProgressFn progress, IntPtr context, byte[] pathOut, uint pathSize);
  delegate int CaptureFn(IntPtr session, uint storageId, uint format);

  T PtpFunction<T>(string symbol) where T : class {
    Delegate function;
    lock (functions) {
      if (functions.TryGetValue(symbol, out function)) return (T)(object)function;
      IntPtr library = Libraries.Load(Path.Combine(directory, Libraries.FileName("camptp" + suffix)));
      function = (Delegate)(object)Libraries.Function<T>(library, symbol);
      functions[symbol] = function;
    }
    return (T)(object)function;
  }

  static string Utf8At(IntPtr text) {
    if (text == IntPtr.Zero) return "";
    int n = 0;
    while (Marshal.ReadByte(text, n) != 0) ++n;
    var bytes = new byte[n];
    Marshal.Copy(text, bytes, 0, n);
    return Encoding.UTF8.GetString(bytes);
  }

  static IReadOnlyList<ushort> U16s(IntPtr at, int count) {
    var values = new ushort[count];
    for (int i = 0; i < count; ++i) values[i] = (ushort)Marshal.ReadInt16(at, 2 * i);
    return Array.AsReadOnly(values);
  }

  /// <summary>camptp_get_device_info: GetDeviceInfo.</summary>
  public PtpDeviceInfo DeviceInfo() {
    var f = PtpFunction<DeviceInfoFn>("camptp_get_device_info");
    IntPtr block = IntPtr.Zero;
    return Invoke("camptp_get_device_info", s => f(s, out block), () => TakeDeviceInfo(block));
  }

  PtpDeviceInfo TakeDeviceInfo(IntPtr block) {
    TaskMemory.Take(block);
    try {
      return new PtpDeviceInfo {
        StandardVersion = (ushort)Marshal.ReadInt16(block, 0),
        Operations = U16s(Marshal.ReadIntPtr(block, 24), Marshal.ReadInt32(block, 20)),
        Events = U16s(Marshal.ReadIntPtr(block, 40), Marshal.ReadInt32(block, 32)),
        Properties = U16s(Marshal.ReadIntPtr(block, 48), Marshal.ReadInt32(block, 36)),
        Manufacturer = Utf8At(Marshal.ReadIntPtr(block, 80)),
        Model = Utf8At(Marshal.ReadIntPtr(block, 88)),
        DeviceVersion = Utf8At(Marshal.ReadIntPtr(block, 96)),
        SerialNumber = Utf8At(Marshal.ReadIntPtr(block, 104)),
      };
    } finally {
      TaskMemory.Free(block);
    }
  }

  /// <summary>camptp_get_object_info: GetObjectInfo of one object.</summary>
  public PtpObjectInfo ObjectInfo(uint handle) {
    var f = PtpFunction<ObjectInfoFn>("camptp_get_object_info");
    IntPtr info = Marshal.AllocHGlobal(ObjectInfoSize);
    try {
      return Invoke("camptp_get_object_info", s => f(s, handle, info), () => new PtpObjectInfo {
        Handle = handle, StorageId = (uint)Marshal.ReadInt32(info, 0),
        Format = (ushort)Marshal.ReadInt16(info, 4), Size = (uint)Marshal.ReadInt32(info, 8),
        FileName = Utf8At(new IntPtr(info.ToInt64() + 52)),
        CaptureDate = Utf8At(new IntPtr(info.ToInt64() + 52 + 768)),
      });
    } finally {
      Marshal.FreeHGlobal(info);
    }
  }

  /// <summary>Every object of every storage: camptp_get_object_handles, then
  /// camptp_get_object_info of each.</summary>
  public IReadOnlyList<PtpObjectInfo> Objects() {
    var f = PtpFunction<HandlesFn>("camptp_get_object_handles");
    IntPtr handles = IntPtr.Zero;
    uint count = 0;
    uint[] listed = Invoke("camptp_get_object_handles",
                           s => f(s, AllStorages, 0, 0, out handles, out count), () => {
      TaskMemory.Take(handles);
      var all = new uint[count];
      try {
        for (int i = 0; i < count; ++i) all[i] = (uint)Marshal.ReadInt32(handles, 4 * i);
      } finally {
        TaskMemory.Free(handles);
      }
      return all;
    });
    var objects = new List<PtpObjectInfo>();
    foreach (uint handle in listed) objects.Add(ObjectInfo(handle));
    return objects.AsReadOnly();
  }

  /// <summary>camptp_initiate_capture: InitiateCapture on storageId in format (0: the
  /// camera's choice for either). The camera answers at once and reports the new object
  /// with ObjectAdded (0x4002, its handle the first parameter) and the end with
  /// CaptureComplete (0x400D): see <see cref="Transport.EventReceived"/>.</summary>
  public void InitiateCapture(uint storageId = 0, ushort format = 0) {
    var f = PtpFunction<CaptureFn>("camptp_initiate_capture");
    Invoke("camptp_initiate_capture", s => f(s, storageId, format));
  }

  /// <summary>camptp_download: object handle's bytes written to destination chunk by
  /// chunk (chunkSize bytes, 0 for as many as the long response buffer holds). progress
  /// (may be null) is told after each chunk, on the calling thread. A cancellation is seen
  /// at the next chunk, and stops the download with OperationCanceledException (the
  /// native download has no earlier point to stop at: a chunk the camera stalls ends
  /// only with the transport's timeout). An exception the stream or progress throws stops
  /// the download at the next chunk too and is thrown here as it was thrown. A callback
  /// that calls this session is refused (InvalidOperationException), and so stops the
  /// download. Returns the bytes written.</summary>
  public long Download(uint handle, Stream destination, IProgress<DownloadProgress> progress = null,
                       uint chunkSize = 0, CancellationToken cancellationToken = default(CancellationToken)) {
    if (destination == null) throw new ArgumentNullException("destination");
    cancellationToken.ThrowIfCancellationRequested();
    var f = PtpFunction<DownloadFn>("camptp_download");
    var stop = new Stopper(progress, cancellationToken);
    long written = 0;
    byte[] chunk = new byte[0];
    SinkFn sink = (context, bytes, size) => {
      if (stop.Stopping) return 1;
      try {
        if (chunk.Length < size) chunk = new byte[size];
        Marshal.Copy(bytes, chunk, 0, (int)size);
        destination.Write(chunk, 0, (int)size);
        written += size;
        return 0;
      } catch (Exception e) {
        stop.Failed(e);
        return 1;
      }
    };
    ProgressFn told = stop.Told;
    try {
      Invoke("camptp_download", s => f(s, handle, chunkSize, sink, told, IntPtr.Zero));
    } catch (Exception) {
      stop.ThrowWhy();
      throw;
    } finally {
      GC.KeepAlive(sink);
      GC.KeepAlive(told);
    }
    stop.ThrowWhy();
    return written;
  }

  /// <summary>The same download, in the former order of its arguments.</summary>
  [Obsolete("Use Download(handle, destination, progress, chunkSize, cancellationToken)")]
  public long Download(uint handle, Stream destination, IProgress<DownloadProgress> progress,
                       CancellationToken cancellation, uint chunkSize = 0) {
    return Download(handle, destination, progress, chunkSize, cancellation);
  }

  /// <summary><see cref="Download(uint, Stream, IProgress{DownloadProgress}, uint, CancellationToken)"/>
  /// on a thread-pool thread: the session's other calls wait for it. progress is told
  /// from that thread (a <see cref="Progress{T}"/> posts to the context it was made
  /// on).</summary>
  public Task<long> DownloadAsync(uint handle, Stream destination,
                                  IProgress<DownloadProgress> progress = null,
                                  CancellationToken cancellationToken = default(CancellationToken)) {
    if (destination == null) throw new ArgumentNullException("destination");
    return Task.Run(() => Download(handle, destination, progress, 0, cancellationToken),
                    cancellationToken);
  }

  /// <summary>camptp_download_to_directory: object handle into directory under the
  /// camera's file name made safe (never a path), written to a temporary file there and
  /// given its name only when complete; returns the final path. A file of that name is
  /// refused (<see cref="ResultCode.PtpFileExists"/>) unless options has
  /// <see cref="DownloadOptions.Overwrite"/>. progress is told after each chunk. The
  /// native download to a directory has no way to be stopped: a cancellation, or an
  /// exception progress throws, is thrown when it has ended (progress is not told
  /// again), and the file it made is removed then, so nothing is left under the final
  /// name but what was there before.</summary>
  public string DownloadToDirectory(uint handle, string directory,
                                    DownloadOptions options = DownloadOptions.None,
                                    IProgress<DownloadProgress> progress = null, uint chunkSize = 0,
                                    CancellationToken cancellationToken = default(CancellationToken)) {
    if (directory == null) throw new ArgumentNullException("directory");
    cancellationToken.ThrowIfCancellationRequested();
    var f = PtpFunction<DirectoryFn>("camptp_download_to_directory");
    var stop = new Stopper(progress, cancellationToken);
    byte[] where = Encoding.UTF8.GetBytes(directory + "\0");
    byte[] path = new byte[PathSize];
    ProgressFn told = stop.Told;
    try {
      Invoke("camptp_download_to_directory",
             s => f(s, handle, where, (uint)options, chunkSize, told, IntPtr.Zero, path, PathSize));
    } catch (Exception) {
      stop.ThrowWhy();
      throw;
    } finally {
      GC.KeepAlive(told);
    }
    int end = Array.IndexOf(path, (byte)0);
    string placed = Encoding.UTF8.GetString(path, 0, end < 0 ? path.Length : end);
    if (stop.Stopped && (options & DownloadOptions.Overwrite) == 0) File.Delete(placed);
    stop.ThrowWhy();
    return placed;
  }

  /// <summary><see cref="DownloadToDirectory"/> on a thread-pool thread.</summary>
  public Task<string> DownloadToDirectoryAsync(uint handle, string directory,
                                               DownloadOptions options = DownloadOptions.None,
                                               IProgress<DownloadProgress> progress = null,
                                               CancellationToken cancellationToken = default(CancellationToken)) {
    if (directory == null) throw new ArgumentNullException("directory");
    return Task.Run(() => DownloadToDirectory(handle, directory, options, progress, 0, cancellationToken),
                    cancellationToken);
  }

  // What stops a download: the token, or the first exception a callback threw (kept to
  // be thrown, as thrown, after the native call has returned: nothing unwinds through it).
  sealed class Stopper {
    readonly IProgress<DownloadProgress> progress;
    readonly CancellationToken token;
    ExceptionDispatchInfo failure;
    bool cancelled;  // the token was seen cancelled while the download ran
    internal Stopper(IProgress<DownloadProgress> progress, CancellationToken token) {
      this.progress = progress;
      this.token = token;
    }
    internal bool Stopping {
      get {
        if (token.IsCancellationRequested) cancelled = true;
        return failure != null || cancelled;
      }
    }
    internal bool Stopped { get { return failure != null || cancelled; } }
    internal void Failed(Exception e) { if (failure == null) failure = ExceptionDispatchInfo.Capture(e); }
    internal void Told(IntPtr context, ulong done, ulong total) {
      if (progress == null || Stopping) return;
      try {
        progress.Report(new DownloadProgress(done, total));
      } catch (Exception e) {
        Failed(e);
      }
    }
    // After the call: the callback's exception, else the cancellation, when either was
    // seen while it ran (a cancellation after its last chunk is too late to matter).
    internal void ThrowWhy() {
      if (failure != null) failure.Throw();
      if (cancelled) throw new OperationCanceledException(token);
    }
  }
}

}  // namespace Camsdk
