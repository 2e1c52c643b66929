// The USB transport (camusb.h, Linux): a camera on USB, through its still-image
// interface, as a device for a CameraSession.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using Camsdk.Native;

namespace Camsdk {

/// <summary>A camera on USB as listed: where it is, its IDs and its strings ("" for a
/// string the device did not answer).</summary>
public sealed class UsbDevice {
  internal UsbDevice(byte bus, byte address, byte[] ports, ushort vendorId, ushort productId,
                     string manufacturer, string product, string serial) {
    Bus = bus; Address = address; Ports = ports; VendorId = vendorId; ProductId = productId;
    Manufacturer = manufacturer; Product = product; Serial = serial;
  }
  /// <summary>The bus number.</summary>
  public byte Bus { get; private set; }
  /// <summary>The device's address on its bus.</summary>
  public byte Address { get; private set; }
  /// <summary>The port path from the root hub.</summary>
  public byte[] Ports { get; private set; }
  /// <summary>The vendor ID.</summary>
  public ushort VendorId { get; private set; }
  /// <summary>The product ID.</summary>
  public ushort ProductId { get; private set; }
  /// <summary>The manufacturer string.</summary>
  public string Manufacturer { get; private set; }
  /// <summary>The product string.</summary>
  public string Product { get; private set; }
  /// <summary>The serial string.</summary>
  public string Serial { get; private set; }
}

/// <summary>A camera on USB (Linux): the one at a bus and address, else the one with a
/// serial, else the first found. Its failures throw TransportException with the
/// transport's result (InvalidArgumentException, CamsdkOutOfMemoryException and
/// CameraRefusedException as PtpIpTransport's); an operation whose Escape the connection
/// failed throws EscapeFailedException, and Status then tells the connection is broken
/// until Reconnect. Dispose closes the session and the device once the calls through it
/// in flight have returned.</summary>
public sealed class UsbTransport : IDevice, IDisposable {
#pragma warning disable 1591  // camusb.h's CAMUSB_E_ results and flag
  public const uint E_PROTOCOL = 0x8007003A, E_CLOSED = 0x800704CA, E_TIMEOUT = 0x800705B4,
                    E_INSUFFICIENT_BUFFER = 0x8007007A, E_NO_CAMERA = 0x80070037,
                    E_ACCESS = 0x80070005, E_BUSY = 0x800700AA, E_NO_USB = 0x80070032;
  public const uint DetachKernelDriver = 1;
#pragma warning restore 1591
  const int MaxString = 128, MaxPorts = 7;

  [StructLayout(LayoutKind.Sequential)]
  struct Event {
    public ushort code, reserved;
    public uint transactionId, numParams, param0, param1, param2;
  }

  [StructLayout(LayoutKind.Sequential)]
  struct Device {
    public byte bus, address, portCount;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = MaxPorts)] public byte[] ports;
    public ushort vendorId, productId;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = MaxString)] public byte[] manufacturer;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = MaxString)] public byte[] product;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = MaxString)] public byte[] serial;
  }

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ListFn(out IntPtr devices, out uint count);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void FreeFn(IntPtr devices);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int OpenFn(byte bus, byte address, byte[] serial, uint flags, out IntPtr transport);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void CloseFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate IntPtr DeviceFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate int TimeoutFn(IntPtr t, uint ms);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate int StatusFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ReadEventFn(IntPtr t, out Event e, uint timeoutMs);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate uint CountFn(IntPtr t);

  sealed class Api {
    public ListFn list; public FreeFn free; public OpenFn open; public CloseFn close;
    public DeviceFn device; public TimeoutFn setTimeout; public StatusFn status, reconnect;
    public ReadEventFn readEvent; public CountFn droppedEvents;
    public Api(string directory) {
      IntPtr lib = Libraries.Load(Path.Combine(directory, Libraries.FileName("camusb")));
      list = Libraries.Function<ListFn>(lib, "camusb_list_devices");
      free = Libraries.Function<FreeFn>(lib, "camusb_free_devices");
      open = Libraries.Function<OpenFn>(lib, "camusb_open");
      close = Libraries.Function<CloseFn>(lib, "camusb_close");
      device = Libraries.Function<DeviceFn>(lib, "camusb_device");
      setTimeout = Libraries.Function<TimeoutFn>(lib, "camusb_set_timeout");
      status = Libraries.Function<StatusFn>(lib, "camusb_status");
      reconnect = Libraries.Function<StatusFn>(lib, "camusb_reconnect");
      readEvent = Libraries.Function<ReadEventFn>(lib, "camusb_read_event");
      droppedEvents = Libraries.Function<CountFn>(lib, "camusb_dropped_events");
    }
  }
  static readonly Dictionary<string, Api> apis = new Dictionary<string, Api>();

  static Api ApiFor(string libraryDirectory) {
    string directory = Libraries.FindDirectory(libraryDirectory);
    lock (apis) {
      Api api;
      if (!apis.TryGetValue(directory, out api)) apis[directory] = api = new Api(directory);
      return api;
    }
  }

  /// <summary>The transport's native object; camusb_close runs when it is released.</summary>
  sealed class TransportHandle : DeviceHandle {
    readonly Api api;
    public TransportHandle(Api api) : base(true) { this.api = api; }
    public int Open(byte bus, byte address, byte[] serial, uint flags) {
      int result = 0;
      IntPtr opened = IntPtr.Zero;
      System.Runtime.CompilerServices.RuntimeHelpers.PrepareConstrainedRegions();
      try {} finally {
        result = api.open(bus, address, serial, flags, out opened);
        SetHandle(opened);
      }
      if (opened != IntPtr.Zero) Device = api.device(opened);
      return result;
    }
    protected override bool ReleaseHandle() {
      api.close(handle);
      return true;
    }
  }

  readonly Api api;
  readonly TransportHandle transport;

  /// <summary>The cameras plugged in, in libusb's order (none: an empty array), loading
  /// camusb from libraryDirectory (else $CAMSDK_LIBRARY_DIR, else this assembly's
  /// directory).</summary>
  public static UsbDevice[] ListDevices(string libraryDirectory = null) {
    Api api = ApiFor(libraryDirectory);
    IntPtr block;
    uint count;
    Throw("camusb_list_devices", api.list(out block, out count));
    try {
      var devices = new UsbDevice[count];
      int size = Marshal.SizeOf(typeof(Device));
      for (int i = 0; i < count; ++i) {
        var d = (Device)Marshal.PtrToStructure(new IntPtr(block.ToInt64() + (long)i * size), typeof(Device));
        var ports = new byte[Math.Min((int)d.portCount, MaxPorts)];
        Array.Copy(d.ports, ports, ports.Length);
        devices[i] = new UsbDevice(d.bus, d.address, ports, d.vendorId, d.productId,
                                   Text(d.manufacturer), Text(d.product), Text(d.serial));
      }
      return devices;
    } finally {
      if (count > 0) api.free(block);
    }
  }

  static string Text(byte[] raw) {
    int n = Array.IndexOf(raw, (byte)0);
    return Encoding.UTF8.GetString(raw, 0, n < 0 ? raw.Length : n);
  }

  /// <summary>Opens the camera at bus and address (both non-zero), else the one whose
  /// serial string is serial (non-null), else the first found, and a session on it.</summary>
  public UsbTransport(byte bus = 0, byte address = 0, string serial = null, uint flags = 0,
                      string libraryDirectory = null) {
    api = ApiFor(libraryDirectory);
    byte[] wanted = serial == null ? null : Encoding.UTF8.GetBytes(serial + "\0");
    transport = new TransportHandle(api);
    Throw("camusb_open", transport.Open(bus, address, wanted, flags));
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
      case E_CLOSED: return "device gone";
      case E_TIMEOUT: return "timeout";
      case E_NO_CAMERA: return "no camera";
      case E_ACCESS: return "no access to the device";
      case E_BUSY: return "interface busy";
      case E_NO_USB: return "no USB";
    }
    return "transport failed";
  }

  /// <summary>Closes the session and the device once no call runs through them. Safe to
  /// call again and from several threads at once.</summary>
  public void Dispose() { transport.Dispose(); }

  /// <summary>The transport's handle (ObjectDisposedException once disposed).</summary>
  public DeviceHandle Handle {
    get {
      if (transport.IsClosed) throw new ObjectDisposedException("UsbTransport");
      return transport;
    }
  }

  T Use<T>(Func<IntPtr, T> use) { return Handle.Use(use); }

  /// <summary>The time one operation may take (0: the transport's default).</summary>
  public void SetTimeout(uint operationTimeoutMs) {
    Throw("camusb_set_timeout", Use(h => api.setTimeout(h, operationTimeoutMs)));
  }

  /// <summary>0 (S_OK) while the connection is in sync, else the result that broke it.</summary>
  public uint Status { get { return unchecked((uint)Use(h => api.status(h))); } }

  /// <summary>Opens the same camera again: a new session, the event queue emptied.</summary>
  public void Reconnect() { Throw("camusb_reconnect", Use(h => api.reconnect(h))); }

  /// <summary>The oldest queued event (the PTP/IP transport's record), waiting up to
  /// timeoutMs for one; null when none came.</summary>
  public PtpIpEvent ReadEvent(uint timeoutMs = 0) {
    Event e = default(Event);
    int hresult = Use(h => api.readEvent(h, out e, timeoutMs));
    if (hresult == (int)Results.S_FALSE) return null;
    Throw("camusb_read_event", hresult);
    var all = new[] {e.param0, e.param1, e.param2};
    var parameters = new uint[Math.Min(e.numParams, 3u)];
    Array.Copy(all, parameters, parameters.Length);
    return new PtpIpEvent(e.code, e.transactionId, parameters);
  }

  /// <summary>Events dropped because the queue was full, since the session opened.</summary>
  public uint DroppedEvents { get { return Use(h => api.droppedEvents(h)); } }
}

}  // namespace Camsdk
