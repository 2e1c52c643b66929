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
  const int PathSize = 4096;  // the final path's buffer (directory, separator, name)

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int DeviceInfoFn(IntPtr session, out IntPtr info);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int HandlesFn(IntPtr session, uint storage, uint format, uint parent, out IntPtr handles,
                         out uint count);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ObjectInfoFn(IntPtr session, uint handle, IntPtr info);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int SinkFn(IntPtr context, IntPtr bytes, uint size);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate void ProgressFn(IntPtr context, ulong done, ulong total);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int DownloadExFn(IntPtr session, uint handle, ref PtpDownloadOptions options, SinkFn sink);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int DirectoryExFn(IntPtr session, uint handle, byte[] directory,
                             ref PtpDownloadOptions options, byte[] pathOut, uint pathSize);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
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

  // A text field of a record: its bytes up to the first NUL, as UTF-8.
  static string Utf8Field(byte[] field) {
    int end = Array.IndexOf(field, (byte)0);
    return Encoding.UTF8.GetString(field, 0, end < 0 ? field.Length : end);
  }

  static IReadOnlyList<ushort> U16s(IntPtr at, uint count) {
    var values = new short[count];
    if (count > 0) Marshal.Copy(at, values, 0, (int)count);
    return Array.AsReadOnly(Array.ConvertAll(values, v => (ushort)v));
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
      var d = (CamPtpDeviceInfo)Marshal.PtrToStructure(block, typeof(CamPtpDeviceInfo));
      return new PtpDeviceInfo {
        StandardVersion = d.standardVersion,
        Operations = U16s(d.operations, d.operationCount),
        Events = U16s(d.events, d.eventCount),
        Properties = U16s(d.properties, d.propertyCount),
        Manufacturer = Utf8At(d.manufacturer),
        Model = Utf8At(d.model),
        DeviceVersion = Utf8At(d.deviceVersion),
        SerialNumber = Utf8At(d.serialNumber),
      };
    } finally {
      TaskMemory.Free(block);
    }
  }

  /// <summary>camptp_get_object_info: GetObjectInfo of one object.</summary>
  public PtpObjectInfo ObjectInfo(uint handle) {
    var f = PtpFunction<ObjectInfoFn>("camptp_get_object_info");
    using (var info = new UnmanagedBlock(Marshal.SizeOf(typeof(CamPtpObjectInfo)))) {
      return Invoke("camptp_get_object_info", s => f(s, handle, info.Address), () => {
        var o = (CamPtpObjectInfo)Marshal.PtrToStructure(info.Address, typeof(CamPtpObjectInfo));
        return new PtpObjectInfo {
          Handle = handle, StorageId = o.storageId, Format = o.objectFormat, Size = o.compressedSize,
          FileName = Utf8Field(o.filename), CaptureDate = Utf8Field(o.captureDate),
        };
      });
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

  /// <summary>camptp_download_ex: object handle's bytes written to destination chunk by
  /// chunk (chunkSize bytes, 0 for as many as the long response buffer holds). progress
  /// (may be null) is told after each chunk, on the calling thread. deadline (null: none)
  /// bounds the whole download (<see cref="DownloadDeadlineException"/>). A cancellation
  /// stops the download at once, with OperationCanceledException: before its next
  /// request, and on a <see cref="Transport"/> (PTP/IP, USB) also in the middle of one the
  /// camera stalls (the transport gives up its wait; its connection is then broken until
  /// <see cref="Transport.Reconnect"/>, and other threads' calls on it give up too while
  /// the download ends). On other devices a stalled request ends with their own
  /// timeout. An exception the stream or progress throws stops
  /// it there too and is thrown here as it was thrown. A callback that calls this session
  /// is refused (InvalidOperationException), which stops the download. Returns the bytes
  /// written.</summary>
  public long Download(uint handle, Stream destination, IProgress<DownloadProgress> progress = null,
                       uint chunkSize = 0, TimeSpan? deadline = null,
                       CancellationToken cancellationToken = default(CancellationToken)) {
    if (destination == null) throw new ArgumentNullException("destination");
    uint deadlineMs = DeadlineMs(deadline);
    cancellationToken.ThrowIfCancellationRequested();
    var f = PtpFunction<DownloadExFn>("camptp_download_ex");
    long written = 0;
    byte[] chunk = new byte[0];
    using (var stop = new Stopper(progress, cancellationToken, device as Transport)) {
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
      var options = stop.Options(0, chunkSize, deadlineMs);
      try {
        Invoke("camptp_download_ex", s => f(s, handle, ref options, sink));
      } catch (Exception e) {
        stop.ThrowWhy(e, null);
        throw;
      } finally {
        GC.KeepAlive(sink);
      }
      stop.ThrowWhy(null, null);
    }
    return written;
  }

  /// <summary>The same download, in the former order of its arguments.</summary>
  [Obsolete("Use Download(handle, destination, progress, chunkSize, deadline, cancellationToken)")]
  public long Download(uint handle, Stream destination, IProgress<DownloadProgress> progress,
                       CancellationToken cancellation, uint chunkSize = 0) {
    return Download(handle, destination, progress, chunkSize, null, cancellation);
  }

  /// <summary><see cref="Download(uint, Stream, IProgress{DownloadProgress}, uint, TimeSpan?, CancellationToken)"/>
  /// on a thread-pool thread: the session's other calls wait for it. progress is told
  /// from that thread (a <see cref="Progress{T}"/> posts to the context it was made
  /// on).</summary>
  public Task<long> DownloadAsync(uint handle, Stream destination,
                                  IProgress<DownloadProgress> progress = null,
                                  CancellationToken cancellationToken = default(CancellationToken)) {
    if (destination == null) throw new ArgumentNullException("destination");
    return Task.Run(() => Download(handle, destination, progress, 0, null, cancellationToken),
                    cancellationToken);
  }

  /// <summary>camptp_download_to_directory_ex: object handle into directory under the
  /// camera's file name made safe (never a path), given that name only when complete;
  /// returns the final path. A file of that name is refused
  /// (<see cref="FileExistsException"/>) unless options has
  /// <see cref="DownloadOptions.Overwrite"/>, which replaces it once the new one is
  /// complete. The file's causes of failure are <see cref="CamsdkIOException"/>s with the
  /// directory (<see cref="DownloadDirectoryNotFoundException"/>,
  /// <see cref="DiskFullException"/>, ...). progress, chunkSize, deadline and the
  /// cancellation as <see cref="Download(uint, Stream, IProgress{DownloadProgress}, uint, TimeSpan?, CancellationToken)"/>;
  /// after any failure nothing of the download is left in the directory.</summary>
  public string DownloadToDirectory(uint handle, string directory,
                                    DownloadOptions options = DownloadOptions.None,
                                    IProgress<DownloadProgress> progress = null, uint chunkSize = 0,
                                    TimeSpan? deadline = null,
                                    CancellationToken cancellationToken = default(CancellationToken)) {
    if (directory == null) throw new ArgumentNullException("directory");
    uint deadlineMs = DeadlineMs(deadline);
    cancellationToken.ThrowIfCancellationRequested();
    var f = PtpFunction<DirectoryExFn>("camptp_download_to_directory_ex");
    byte[] where = Encoding.UTF8.GetBytes(directory + "\0");
    byte[] path = new byte[PathSize];
    using (var stop = new Stopper(progress, cancellationToken, device as Transport)) {
      var native = stop.Options((uint)options, chunkSize, deadlineMs);
      try {
        Invoke("camptp_download_to_directory_ex",
               s => f(s, handle, where, ref native, path, PathSize));
      } catch (Exception e) {
        stop.ThrowWhy(e, directory);
        throw;
      }
      int end = Array.IndexOf(path, (byte)0);
      string placed = Encoding.UTF8.GetString(path, 0, end < 0 ? path.Length : end);
      // progress threw after the last chunk, too late to stop it: the download is thrown
      // as failed, so its file goes (an old file it replaced is gone already).
      if (stop.Failure && (options & DownloadOptions.Overwrite) == 0) File.Delete(placed);
      stop.ThrowWhy(null, directory);
      return placed;
    }
  }

  /// <summary><see cref="DownloadToDirectory"/> on a thread-pool thread.</summary>
  public Task<string> DownloadToDirectoryAsync(uint handle, string directory,
                                               DownloadOptions options = DownloadOptions.None,
                                               IProgress<DownloadProgress> progress = null,
                                               CancellationToken cancellationToken = default(CancellationToken)) {
    if (directory == null) throw new ArgumentNullException("directory");
    return Task.Run(() => DownloadToDirectory(handle, directory, options, progress, 0, null,
                                              cancellationToken), cancellationToken);
  }

  static uint DeadlineMs(TimeSpan? deadline) {
    if (deadline == null) return 0;
    double ms = Math.Ceiling(deadline.Value.TotalMilliseconds);
    if (ms < 1 || ms > uint.MaxValue)
      throw new ArgumentOutOfRangeException("deadline", deadline, "1 ms to 2^32 - 1 ms, or null for none");
    return (uint)ms;
  }

  // What stops a download: the token, or the first exception a callback threw (kept to
  // be thrown, as thrown, after the native call has returned: nothing unwinds through
  // it). Either sets the native download's stop flag, which it reads before each request.
  sealed class Stopper : IDisposable {
    readonly IProgress<DownloadProgress> progress;
    readonly CancellationToken token;
    readonly Transport transport;  // told to give up its wait on cancellation (may be null)
    readonly UnmanagedBlock flag = new UnmanagedBlock(4);  // camptp's volatile int32 stop
    readonly ProgressFn told;
    CancellationTokenRegistration registration;
    ExceptionDispatchInfo failure;
    int cancelled;  // the token fired while the download ran
    internal Stopper(IProgress<DownloadProgress> progress, CancellationToken token, Transport transport) {
      this.progress = progress;
      this.token = token;
      this.transport = transport;
      told = Told;
      registration = token.Register(() => {
        Interlocked.Exchange(ref cancelled, 1);
        Stop();
        GiveUp(true);  // after the flag: the download stops at its next request, or now
      });
    }
    // The transport told to give up its wait (raised) or to run again; one disposed
    // meanwhile has nothing to give up.
    void GiveUp(bool raised) {
      if (transport == null) return;
      try {
        transport.GiveUp(raised);
      } catch (ObjectDisposedException) {
      }
    }
    // The native options: the flags, the chunk size, the deadline, progress and the flag.
    internal PtpDownloadOptions Options(uint flags, uint chunkSize, uint deadlineMs) {
      return new PtpDownloadOptions {
        size = (uint)Marshal.SizeOf(typeof(PtpDownloadOptions)), flags = flags,
        chunkSize = chunkSize, deadlineMs = deadlineMs,
        progress = progress == null ? IntPtr.Zero : Marshal.GetFunctionPointerForDelegate(told),
        stop = flag.Address};
    }
    void Stop() { Marshal.WriteInt32(flag.Address, 1); }
    internal bool Stopping { get { return failure != null || Volatile.Read(ref cancelled) != 0; } }
    internal bool Failure { get { return failure != null; } }
    internal void Failed(Exception e) {
      if (failure == null) failure = ExceptionDispatchInfo.Capture(e);
      Stop();
    }
    void Told(IntPtr context, ulong done, ulong total) {
      if (Stopping) return;
      try {
        progress.Report(new DownloadProgress(done, total));
      } catch (Exception e) {
        Failed(e);
      }
    }
    // After the call (thrown: what it threw; directory: a directory download's): the
    // callback's exception; else the cancellation, when it stopped the download; else the
    // result's own exception, for a deadline or a file that could not be written.
    internal void ThrowWhy(Exception thrown, string directory) {
      if (failure != null) failure.Throw();
      var error = thrown as ICamsdkError;
      if (error == null) return;
      if (error.Code == ResultCode.PtpStopped && Volatile.Read(ref cancelled) != 0)
        throw new OperationCanceledException(token);
      if (error.Code == ResultCode.PtpDeadline) throw new DownloadDeadlineException(error.Operation, error.Result);
      Exception io = directory == null ? null : CamsdkIOException.For(error.Operation, error.Result, directory);
      if (io != null) throw io;
    }
    public void Dispose() {
      registration.Dispose();  // waits for a cancellation callback under way
      if (Volatile.Read(ref cancelled) != 0) GiveUp(false);
      GC.KeepAlive(told);
      flag.Dispose();
    }
  }
}

}  // namespace Camsdk
