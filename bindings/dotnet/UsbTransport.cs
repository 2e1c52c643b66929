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
  internal UsbDevice(byte bus, byte address, IReadOnlyList<byte> ports, ushort vendorId, ushort productId,
                     string manufacturer, string product, string serial) {
    Bus = bus; Address = address; Ports = ports; VendorId = vendorId; ProductId = productId;
    Manufacturer = manufacturer; Product = product; Serial = serial;
  }
  /// <summary>The bus number.</summary>
  public byte Bus { get; private set; }
  /// <summary>The device's address on its bus.</summary>
  public byte Address { get; private set; }
  /// <summary>The port path from the root hub.</summary>
  public IReadOnlyList<byte> Ports { get; private set; }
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
public sealed class UsbTransport : Transport {
#pragma warning disable 1591  // camusb.h's CAMUSB_E_ results and flag
  [Obsolete("Use ResultCode.UsbNoCamera")] public const uint E_NO_CAMERA = 0x80070037;
  [Obsolete("Use ResultCode.UsbAccess")] public const uint E_ACCESS = 0x80070005;
  [Obsolete("Use ResultCode.UsbBusy")] public const uint E_BUSY = 0x800700AA;
  [Obsolete("Use ResultCode.UsbNoUsb")] public const uint E_NO_USB = 0x80070032;
  public const uint DetachKernelDriver = 1;
#pragma warning restore 1591
  const int MaxString = 128, MaxPorts = 7;

  [StructLayout(LayoutKind.Sequential)]
  internal struct Device {  // CamUsbDevice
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

  sealed class Api {
    public ListFn list; public FreeFn free; public OpenFn open; public CloseFn close;
    public DeviceFn device; public Common common;
    public Api(string directory) {
      IntPtr lib = Libraries.Load(Path.Combine(directory, Libraries.FileName("camusb")));
      list = Libraries.Function<ListFn>(lib, "camusb_list_devices");
      free = Libraries.Function<FreeFn>(lib, "camusb_free_devices");
      open = Libraries.Function<OpenFn>(lib, "camusb_open");
      close = Libraries.Function<CloseFn>(lib, "camusb_close");
      device = Libraries.Function<DeviceFn>(lib, "camusb_device");
      common = new Common(lib, "camusb_");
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

  readonly Api api;

  /// <summary>The cameras plugged in, in libusb's order (none: an empty array), loading
  /// camusb from libraryDirectory (else $CAMSDK_LIBRARY_DIR, else this assembly's
  /// directory).</summary>
  public static IReadOnlyList<UsbDevice> ListDevices(string libraryDirectory = null) {
    Api api = ApiFor(libraryDirectory);
    IntPtr block;
    uint count;
    Fail("camusb_list_devices", api.list(out block, out count));
    try {
      var devices = new UsbDevice[count];
      int size = Marshal.SizeOf(typeof(Device));
      for (int i = 0; i < count; ++i) {
        var d = (Device)Marshal.PtrToStructure(new IntPtr(block.ToInt64() + (long)i * size), typeof(Device));
        var ports = new byte[Math.Min((int)d.portCount, MaxPorts)];
        Array.Copy(d.ports, ports, ports.Length);
        devices[i] = new UsbDevice(d.bus, d.address, Array.AsReadOnly(ports), d.vendorId, d.productId,
                                   Text(d.manufacturer), Text(d.product), Text(d.serial));
      }
      return Array.AsReadOnly(devices);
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
                      string libraryDirectory = null) : base("UsbTransport") {
    api = ApiFor(libraryDirectory);
    byte[] wanted = serial == null ? null : Encoding.UTF8.GetBytes(serial + "\0");
    Api functions = api;  // the handle's release uses it, not this object
    var transport = new NativeHandle(t => functions.close(t));  // camusb_close
    Opened(transport, api.common);
    Fail("camusb_open", transport.Open((out IntPtr opened) => api.open(bus, address, wanted, flags,
                                                                       out opened),
                                       t => api.device(t)));
  }

  internal override void Throw(string operation, int hresult) { Fail(operation, hresult); }

  static void Fail(string operation, int hresult) { Raise(operation, hresult, Name); }

  static string Name(uint result) {
    switch ((ResultCode)result) {
      case ResultCode.TransportProtocol: return "protocol broken";
      case ResultCode.TransportClosed: return "device gone";
      case ResultCode.TransportTimeout: return "timeout";
      case ResultCode.UsbNoCamera: return "no camera";
      case ResultCode.UsbAccess: return "no access to the device";
      case ResultCode.UsbBusy: return "interface busy";
      case ResultCode.UsbNoUsb: return "no USB";
    }
    return "transport failed";
  }
}

}  // namespace Camsdk
