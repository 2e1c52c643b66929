// The PTP/IP transport (camptpip.h): a camera over TCP/IP as a device for a CameraSession.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using Camsdk.Native;

namespace Camsdk {

/// <summary>What a CameraSession puts into CamSession.device: the simulated camera, the
/// PTP/IP transport, or any other provider. Device throws ObjectDisposedException once the
/// provider is closed.</summary>
public interface IDevice {
  IntPtr Device { get; }
}

/// <summary>A call of the transport failed (Result is its HRESULT).</summary>
public class TransportException : CamsdkException {
  public TransportException(string operation, uint result, string detail)
      : base(operation, result, detail) {}
}

/// <summary>An event the camera sent: its code, transaction ID and 0 to 3 parameters.</summary>
public sealed class PtpIpEvent {
  public ushort Code;
  public uint TransactionId;
  public uint[] Params;
}

/// <summary>A PTP/IP connection to a camera at an address ("HOST" or "HOST:PORT"). The
/// transport's own failures throw TransportException (ArgumentException and
/// OutOfMemoryException for E_INVALIDARG and E_OUTOFMEMORY, CameraRefusedException for an
/// OpenSession the camera refused); an operation whose Escape the connection failed
/// throws EscapeFailedException with the transport's result, and Status then tells the
/// connection is broken until Reconnect.</summary>
public sealed class PtpIpTransport : IDevice, IDisposable {
  public const uint E_PROTOCOL = 0x8007003A, E_CLOSED = 0x800704CA, E_TIMEOUT = 0x800705B4,
                    E_INSUFFICIENT_BUFFER = 0x8007007A, E_INIT_FAIL = 0x800710E0,
                    E_CONNECT_REFUSED = 0x800704C9, E_HOST_NOT_FOUND = 0x80072AF9;

  [StructLayout(LayoutKind.Sequential)]
  struct Event {
    public ushort code, reserved;
    public uint transactionId, numParams, param0, param1, param2;
  }

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ConnectFn(string address, uint timeoutMs, out IntPtr transport);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void CloseFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate IntPtr DeviceFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate int TimeoutFn(IntPtr t, uint ms);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate int StatusFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ReadEventFn(IntPtr t, out Event e, uint timeoutMs);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate uint CountFn(IntPtr t);

  sealed class Api {
    public ConnectFn connect; public CloseFn close; public DeviceFn device;
    public TimeoutFn setTimeout; public StatusFn status, reconnect; public ReadEventFn readEvent;
    public CountFn droppedEvents;
    public Api(string directory) {
      IntPtr lib = Libraries.Load(Path.Combine(directory, Libraries.FileName("camptpip")));
      connect = Libraries.Function<ConnectFn>(lib, "camptpip_connect");
      close = Libraries.Function<CloseFn>(lib, "camptpip_close");
      device = Libraries.Function<DeviceFn>(lib, "camptpip_device");
      setTimeout = Libraries.Function<TimeoutFn>(lib, "camptpip_set_timeout");
      status = Libraries.Function<StatusFn>(lib, "camptpip_status");
      reconnect = Libraries.Function<StatusFn>(lib, "camptpip_reconnect");
      readEvent = Libraries.Function<ReadEventFn>(lib, "camptpip_read_event");
      droppedEvents = Libraries.Function<CountFn>(lib, "camptpip_dropped_events");
    }
  }
  static readonly Dictionary<string, Api> apis = new Dictionary<string, Api>();

  /// <summary>The names of every function this class calls, for the suite's check
  /// against camptpip.h.</summary>
  public static readonly string[] Functions = {
    "camptpip_connect", "camptpip_close", "camptpip_device", "camptpip_set_timeout",
    "camptpip_status", "camptpip_reconnect", "camptpip_read_event", "camptpip_dropped_events"};

  readonly Api api;
  IntPtr transport;

  /// <summary>Connects (both Inits and OpenSession) within connectTimeoutMs (0: the
  /// transport's default), loading camptpip from libraryDirectory (else
  /// $CAMSDK_LIBRARY_DIR, else this assembly's directory).</summary>
  public PtpIpTransport(string address, uint connectTimeoutMs = 0, string libraryDirectory = null) {
    string directory = Libraries.FindDirectory(libraryDirectory);
    lock (apis) {
      if (!apis.TryGetValue(directory, out api)) apis[directory] = api = new Api(directory);
    }
    Throw("camptpip_connect", api.connect(address, connectTimeoutMs, out transport));
  }

  static void Throw(string operation, int hresult) {
    uint result = unchecked((uint)hresult);
    if (result == Results.S_OK) return;
    if (result == Results.E_INVALIDARG) throw new InvalidArgumentException(operation, result);
    if (result == Results.E_OUTOFMEMORY) throw new CamsdkOutOfMemoryException(operation, result);
    if ((result & 0xFFFF0000) == 0xA0000000) throw new CameraRefusedException(operation, result);
    throw new TransportException(operation, result, Name(result));
  }

  static string Name(uint result) {
    switch (result) {
      case E_PROTOCOL: return "protocol broken";
      case E_CLOSED: return "connection closed";
      case E_TIMEOUT: return "timeout";
      case E_INIT_FAIL: return "Init Fail";
      case E_CONNECT_REFUSED: return "connection refused";
      case E_HOST_NOT_FOUND: return "host not found";
    }
    return "transport failed";
  }

  public void Dispose() {
    if (transport == IntPtr.Zero) return;
    api.close(transport);
    transport = IntPtr.Zero;
    GC.SuppressFinalize(this);
  }
  ~PtpIpTransport() { Dispose(); }

  IntPtr Handle {
    get {
      if (transport == IntPtr.Zero) throw new ObjectDisposedException("PtpIpTransport");
      return transport;
    }
  }

  /// <summary>The address to put into CamSession.device (the same across reconnects).</summary>
  public IntPtr Device { get { return api.device(Handle); } }

  /// <summary>The time one operation may take (0: the transport's default).</summary>
  public void SetTimeout(uint operationTimeoutMs) {
    Throw("camptpip_set_timeout", api.setTimeout(Handle, operationTimeoutMs));
  }

  /// <summary>0 (S_OK) while the connection is in sync, else the result that broke it.</summary>
  public uint Status { get { return unchecked((uint)api.status(Handle)); } }

  /// <summary>Connects again to the same address: a new session, the event queue emptied.</summary>
  public void Reconnect() { Throw("camptpip_reconnect", api.reconnect(Handle)); }

  /// <summary>The oldest queued event, waiting up to timeoutMs for one; null when none
  /// came.</summary>
  public PtpIpEvent ReadEvent(uint timeoutMs = 0) {
    Event e;
    int hresult = api.readEvent(Handle, out e, timeoutMs);
    if (hresult == (int)Results.S_FALSE) return null;
    Throw("camptpip_read_event", hresult);
    var all = new[] {e.param0, e.param1, e.param2};
    var result = new PtpIpEvent {Code = e.code, TransactionId = e.transactionId,
                                 Params = new uint[Math.Min(e.numParams, 3u)]};
    Array.Copy(all, result.Params, result.Params.Length);
    return result;
  }

  /// <summary>Events dropped because the queue was full, since the connection opened.</summary>
  public uint DroppedEvents { get { return api.droppedEvents(Handle); } }
}

}  // namespace Camsdk
