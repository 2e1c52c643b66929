// The standard PTP operations (camptp.h) on a CameraSession: the device's DeviceInfo, the
// camera's objects, and downloads to a Stream with IProgress<T> and a CancellationToken.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using Camsdk.Native;

namespace Camsdk {

/// <summary>The camera's DeviceInfo dataset (camptp_get_device_info).</summary>
public sealed class PtpDeviceInfo {
  /// <summary>The PTP version, 100 for 1.00.</summary>
  public ushort StandardVersion { get; internal set; }
  /// <summary>The operation codes the camera supports.</summary>
  public ushort[] Operations { get; internal set; }
  /// <summary>The event codes it raises.</summary>
  public ushort[] Events { get; internal set; }
  /// <summary>Its device property codes.</summary>
  public ushort[] Properties { get; internal set; }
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
public struct DownloadProgress {
  /// <summary>Bytes received so far.</summary>
  public ulong Done;
  /// <summary>The object's size.</summary>
  public ulong Total;
}

public sealed partial class CameraSession {
  const uint AllStorages = 0xFFFFFFFF;
  const uint StoppedBySink = 0x800704C7;  // CAMPTP_E_STOPPED
  const int ObjectInfoSize = 52 + 4 * 768;  // CamPtpObjectInfo

  delegate int DeviceInfoFn(IntPtr session, out IntPtr info);
  delegate int HandlesFn(IntPtr session, uint storage, uint format, uint parent, out IntPtr handles,
                         out uint count);
  delegate int ObjectInfoFn(IntPtr session, uint handle, IntPtr info);
  delegate int SinkFn(IntPtr context, IntPtr bytes, uint size);
  delegate void ProgressFn(IntPtr context, ulong done, ulong total);
  delegate int DownloadFn(IntPtr session, uint handle, uint chunkSize, SinkFn sink, ProgressFn progress,
                          IntPtr context);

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

  static ushort[] U16s(IntPtr at, int count) {
    var values = new ushort[count];
    for (int i = 0; i < count; ++i) values[i] = (ushort)Marshal.ReadInt16(at, 2 * i);
    return values;
  }

  /// <summary>camptp_get_device_info: GetDeviceInfo.</summary>
  public PtpDeviceInfo DeviceInfo() {
    var f = PtpFunction<DeviceInfoFn>("camptp_get_device_info");
    IntPtr block = IntPtr.Zero;
    Invoke("camptp_get_device_info", s => f(s, out block));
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
      Invoke("camptp_get_object_info", s => f(s, handle, info));
      return new PtpObjectInfo {
        Handle = handle, StorageId = (uint)Marshal.ReadInt32(info, 0),
        Format = (ushort)Marshal.ReadInt16(info, 4), Size = (uint)Marshal.ReadInt32(info, 8),
        FileName = Utf8At(new IntPtr(info.ToInt64() + 52)),
        CaptureDate = Utf8At(new IntPtr(info.ToInt64() + 52 + 768)),
      };
    } finally {
      Marshal.FreeHGlobal(info);
    }
  }

  /// <summary>Every object of every storage: camptp_get_object_handles, then
  /// camptp_get_object_info of each.</summary>
  public IList<PtpObjectInfo> Objects() {
    var f = PtpFunction<HandlesFn>("camptp_get_object_handles");
    IntPtr handles = IntPtr.Zero;
    uint count = 0;
    Invoke("camptp_get_object_handles", s => f(s, AllStorages, 0, 0, out handles, out count));
    TaskMemory.Take(handles);
    var listed = new uint[count];
    try {
      for (int i = 0; i < count; ++i) listed[i] = (uint)Marshal.ReadInt32(handles, 4 * i);
    } finally {
      TaskMemory.Free(handles);
    }
    var objects = new List<PtpObjectInfo>();
    foreach (uint handle in listed) objects.Add(ObjectInfo(handle));
    return objects;
  }

  /// <summary>camptp_download: object handle's bytes written to destination chunk by
  /// chunk (chunkSize bytes, 0 for as many as the long response buffer holds). progress
  /// (may be null) is told after each chunk, on the calling thread; cancellation stops the
  /// download after the chunk under way (OperationCanceledException). An exception the
  /// stream throws stops it too and is thrown here. Returns the bytes written.</summary>
  public long Download(uint handle, Stream destination, IProgress<DownloadProgress> progress = null,
                       CancellationToken cancellation = default(CancellationToken), uint chunkSize = 0) {
    if (destination == null) throw new ArgumentNullException("destination");
    cancellation.ThrowIfCancellationRequested();
    var f = PtpFunction<DownloadFn>("camptp_download");
    Exception failure = null;
    long written = 0;
    byte[] chunk = new byte[0];
    SinkFn sink = (context, bytes, size) => {
      if (cancellation.IsCancellationRequested) return 1;
      try {
        if (chunk.Length < size) chunk = new byte[size];
        Marshal.Copy(bytes, chunk, 0, (int)size);
        destination.Write(chunk, 0, (int)size);
        written += size;
        return 0;
      } catch (Exception e) {
        failure = e;
        return 1;
      }
    };
    ProgressFn told = (context, done, total) => {
      if (progress != null) progress.Report(new DownloadProgress { Done = done, Total = total });
    };
    try {
      Invoke("camptp_download", s => f(s, handle, chunkSize, sink, told, IntPtr.Zero));
    } catch (CamsdkException e) {
      if (failure != null) throw failure;
      if (e.Result == StoppedBySink) throw new OperationCanceledException(cancellation);
      throw;
    } finally {
      GC.KeepAlive(sink);
      GC.KeepAlive(told);
    }
    return written;
  }
}

}  // namespace Camsdk
