// The PTP/IP transport (camptpip.h): a camera over TCP/IP as a device for a CameraSession.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using Camsdk.Native;

namespace Camsdk {

/// <summary>A call of the transport failed (Result is its HRESULT).</summary>
[Serializable]
public class TransportException : CamsdkException {
  /// <summary>A failure of the transport's operation with result.</summary>
  public TransportException(string operation, uint result, string detail)
      : base(operation, result, detail) {}
  /// <summary>The standard constructors.</summary>
  public TransportException() {}
  /// <summary>The standard constructors.</summary>
  public TransportException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public TransportException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected TransportException(System.Runtime.Serialization.SerializationInfo info,
                               System.Runtime.Serialization.StreamingContext context)
      : base(info, context) {}
}

/// <summary>Who is at either end of a PTP/IP connection: this host as it introduces
/// itself, or a camera as it answered. A host that wants a camera to know it again keeps
/// its GUID (16 bytes, made once) and name and connects with them every time.</summary>
public sealed class PtpIpIdentity {
  /// <summary>An identity of 16 GUID bytes and a name (at most 255 UTF-16 units).</summary>
  public PtpIpIdentity(byte[] guid, string name, uint protocolVersion = 0x00010000) {
    if (guid == null) throw new ArgumentNullException("guid");
    if (name == null) throw new ArgumentNullException("name");
    if (guid.Length != 16) throw new ArgumentOutOfRangeException("guid", "16 bytes");
    if (name.Length > 255 || name.IndexOf('\0') >= 0)
      throw new ArgumentOutOfRangeException("name", "at most 255 UTF-16 units, without NUL");
    Guid = (byte[])guid.Clone(); Name = name; ProtocolVersion = protocolVersion;
  }
  /// <summary>The GUID as it goes on the wire.</summary>
  public byte[] Guid { get; private set; }
  /// <summary>The friendly name.</summary>
  public string Name { get; private set; }
  /// <summary>A camera's protocol version (0x00010000 is 1.0).</summary>
  public uint ProtocolVersion { get; private set; }
}

/// <summary>A PTP/IP camera as it announced itself on the network (DNS-SD, _ptp._tcp):
/// its instance name, the host and port it listens on, its addresses and its TXT strings
/// ("key=value" as sent: a value may hold any byte).</summary>
public sealed class NetworkCamera {
  internal NetworkCamera(string instance, string host, ushort port, string[] ipv4, string[] ipv6,
                         byte[][] txt) {
    Instance = instance; Host = host; Port = port; Ipv4 = ipv4; Ipv6 = ipv6; Txt = txt;
  }
  /// <summary>The instance name, the camera's name to show and to find it by.</summary>
  public string Instance { get; private set; }
  /// <summary>The host it runs on ("camera-1.local").</summary>
  public string Host { get; private set; }
  /// <summary>The port it listens on.</summary>
  public ushort Port { get; private set; }
  /// <summary>Its IPv4 addresses.</summary>
  public string[] Ipv4 { get; private set; }
  /// <summary>Its IPv6 addresses.</summary>
  public string[] Ipv6 { get; private set; }
  /// <summary>Its TXT strings.</summary>
  public byte[][] Txt { get; private set; }
  /// <summary>What PtpIpTransport connects to: "IPV4:PORT", else "[IPV6]:PORT".</summary>
  public string Address {
    get { return Ipv4.Length > 0 ? Ipv4[0] + ":" + Port : "[" + Ipv6[0] + "]:" + Port; }
  }

  [StructLayout(LayoutKind.Sequential)]
  internal struct TxtEntry {  // CamPtpIpTxtEntry
    public uint size;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] text;
  }

  // CamPtpIpCamera: its addresses and TXT entries flat, as the marshaller carries arrays
  // (an address every 4 or 16 bytes, an entry every TxtEntry's size).
  [StructLayout(LayoutKind.Sequential)]
  internal struct Record {
    const int MaxAddresses = 4, MaxTxt = 16;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)] public byte[] instance;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 1024)] public byte[] hostName;
    public ushort port;
    public uint ipv4Count;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = MaxAddresses * 4)] public byte[] ipv4;
    public uint ipv6Count;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = MaxAddresses * 16)] public byte[] ipv6;
    public uint txtCount;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = MaxTxt * 260)] public byte[] txt;

    static string Text(byte[] field) {
      int end = Array.IndexOf(field, (byte)0);
      return System.Text.Encoding.UTF8.GetString(field, 0, end < 0 ? field.Length : end);
    }

    static string[] Addresses(byte[] flat, uint count, int size) {
      var found = new string[Math.Min(count, (uint)MaxAddresses)];
      for (int i = 0; i < found.Length; ++i) {
        var bytes = new byte[size];
        Array.Copy(flat, i * size, bytes, 0, size);
        found[i] = new System.Net.IPAddress(bytes).ToString();
      }
      return found;
    }

    public NetworkCamera ToCamera() {
      int entry = Marshal.SizeOf(typeof(TxtEntry));
      var strings = new byte[Math.Min(txtCount, (uint)MaxTxt)][];
      for (int i = 0; i < strings.Length; ++i) {
        int size = (int)Math.Min(BitConverter.ToUInt32(txt, i * entry), 255u);
        strings[i] = new byte[size];
        Array.Copy(txt, i * entry + (int)Marshal.OffsetOf(typeof(TxtEntry), "text"), strings[i], 0, size);
      }
      return new NetworkCamera(Text(instance), Text(hostName), port, Addresses(ipv4, ipv4Count, 4),
                               Addresses(ipv6, ipv6Count, 16), strings);
    }
  }
}

/// <summary>A PTP/IP connection to a camera at an address ("HOST" or "HOST:PORT"). The
/// transport's own failures throw TransportException (InvalidArgumentException and
/// CamsdkOutOfMemoryException for E_INVALIDARG and E_OUTOFMEMORY, CameraRefusedException for an
/// OpenSession the camera refused); an operation whose Escape the connection failed
/// throws EscapeFailedException with the transport's result, and Status then tells the
/// connection is broken until Reconnect. Dispose closes the connection once the calls
/// through it in flight have returned (the native object is behind a SafeHandle).</summary>
public sealed class PtpIpTransport : Transport {
#pragma warning disable 1591  // camptpip.h's CAMPTPIP_E_ results
  [Obsolete("Use ResultCode.PtpIpInitFail")] public const uint E_INIT_FAIL = 0x800710E0;
  [Obsolete("Use ResultCode.PtpIpConnectRefused")] public const uint E_CONNECT_REFUSED = 0x800704C9;
  [Obsolete("Use ResultCode.PtpIpHostNotFound")] public const uint E_HOST_NOT_FOUND = 0x80072AF9;
#pragma warning restore 1591

  [StructLayout(LayoutKind.Sequential)]
  internal struct Identity {  // CamPtpIpIdentity
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] guid;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 1024)] public byte[] name;
    public uint protocolVersion;
  }

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ConnectFn(string address, uint timeoutMs, out IntPtr transport);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int ConnectAsFn(string address, uint timeoutMs, ref Identity host, out IntPtr transport);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int IdentityFn(IntPtr t, out Identity identity);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int DefaultIdentityFn(out Identity identity);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void CloseFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int DiscoverCallback(IntPtr context, int what, IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int DiscoverFn(uint timeoutMs, uint flags, DiscoverCallback callback, IntPtr context);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate IntPtr DeviceFn(IntPtr t);

  sealed class Api {
    public ConnectFn connect; public CloseFn close; public DeviceFn device;
    public Common common;
    public ConnectAsFn connectAs; public IdentityFn cameraIdentity;
    public DefaultIdentityFn defaultIdentity;
    public DiscoverFn discover;
    public Api(string directory) {
      IntPtr lib = Libraries.Load(Path.Combine(directory, Libraries.FileName("camptpip")));
      connect = Libraries.Function<ConnectFn>(lib, "camptpip_connect");
      close = Libraries.Function<CloseFn>(lib, "camptpip_close");
      device = Libraries.Function<DeviceFn>(lib, "camptpip_device");
      common = new Common(lib, "camptpip_");
      connectAs = Libraries.Function<ConnectAsFn>(lib, "camptpip_connect_as");
      cameraIdentity = Libraries.Function<IdentityFn>(lib, "camptpip_camera_identity");
      defaultIdentity = Libraries.Function<DefaultIdentityFn>(lib, "camptpip_default_identity");
      discover = Libraries.Function<DiscoverFn>(lib, "camptpip_discover");
    }
  }
  static readonly Dictionary<string, Api> apis = new Dictionary<string, Api>();

  /// <summary>The names of every function this class calls, for the suite's check
  /// against camptpip.h.</summary>
  public static readonly string[] Functions = new List<string>(Common.Names("camptpip_")) {
    "camptpip_connect", "camptpip_close", "camptpip_device", "camptpip_connect_as",
    "camptpip_camera_identity", "camptpip_default_identity", "camptpip_discover"}.ToArray();

  readonly Api api;

  /// <summary>Connects (both Inits and OpenSession) within connectTimeoutMs (0: the
  /// transport's default), loading camptpip from libraryDirectory (else
  /// $CAMSDK_LIBRARY_DIR, else this assembly's directory).</summary>
  public PtpIpTransport(string address, uint connectTimeoutMs = 0, string libraryDirectory = null)
      : this(address, null, connectTimeoutMs, libraryDirectory) {}

  /// <summary>Connects as `identity` (null: the default one), the host's GUID and name
  /// going in Init Command Request on every connection.</summary>
  public PtpIpTransport(string address, PtpIpIdentity identity, uint connectTimeoutMs = 0,
                        string libraryDirectory = null) : base("PtpIpTransport") {
    if (address == null) throw new ArgumentNullException("address");
    api = ApiFor(libraryDirectory);
    Identity? host = null;
    if (identity != null) {
      var me = new Identity { guid = (byte[])identity.Guid.Clone(), name = new byte[1024] };
      byte[] name = System.Text.Encoding.UTF8.GetBytes(identity.Name);
      Array.Copy(name, me.name, Math.Min(name.Length, 1023));
      host = me;
    }
    Api functions = api;  // the handle's release uses it, not this object
    var transport = new NativeHandle(t => functions.close(t));  // camptpip_close
    Opened(transport, api.common);
    NativeHandle.OpenFn connect = (out IntPtr opened) => {
      if (!host.HasValue) return api.connect(address, connectTimeoutMs, out opened);
      Identity me = host.Value;
      return api.connectAs(address, connectTimeoutMs, ref me, out opened);
    };
    Fail(identity != null ? "camptpip_connect_as" : "camptpip_connect",
         transport.Open(connect, t => api.device(t)));
  }

  static Api ApiFor(string libraryDirectory) {
    string directory = Libraries.FindDirectory(libraryDirectory);
    lock (apis) {
      Api found;
      if (!apis.TryGetValue(directory, out found)) apis[directory] = found = new Api(directory);
      return found;
    }
  }

  static PtpIpIdentity ToIdentity(Identity found) {
    int end = Array.IndexOf(found.name, (byte)0);
    string name = System.Text.Encoding.UTF8.GetString(found.name, 0, end < 0 ? found.name.Length : end);
    return new PtpIpIdentity(found.guid, name.Length > 255 ? name.Substring(0, 255) : name,
                             found.protocolVersion);
  }

  /// <summary>Browses the local link for timeoutMs milliseconds (0: the transport's
  /// default, 2 s) for PTP/IP cameras that announce themselves (DNS-SD), and returns those
  /// still there at the end, in the order found. until(camera), called for each camera
  /// found, ends the browse early by returning true; onGone(camera) is told of each that
  /// leaves. Both run on the calling thread; an exception either throws ends the browse
  /// and is thrown from Discover. ownQuerier uses the SDK's own multicast DNS querier even
  /// where the platform has a discovery service. TransportException with
  /// ResultCode.PtpIpNoNetwork when no multicast DNS socket can be opened here.</summary>
  public static List<NetworkCamera> Discover(uint timeoutMs = 0, Func<NetworkCamera, bool> until = null,
                                             Action<NetworkCamera> onGone = null,
                                             bool ownQuerier = false, string libraryDirectory = null) {
    Api api = ApiFor(libraryDirectory);
    var present = new List<NetworkCamera>();
    System.Runtime.ExceptionServices.ExceptionDispatchInfo thrown = null;
    DiscoverCallback report = (context, what, camera) => {
      try {
        NetworkCamera found = ((NetworkCamera.Record)Marshal.PtrToStructure(
            camera, typeof(NetworkCamera.Record))).ToCamera();
        present.RemoveAll(c => c.Instance == found.Instance);
        if (what == 1) {  // CAMPTPIP_CAMERA_FOUND
          present.Add(found);
          return until != null && until(found) ? 1 : 0;  // CAMPTPIP_DISCOVER_STOP : _CONTINUE
        }
        if (onGone != null) onGone(found);
        return 0;
      } catch (Exception e) {
        thrown = System.Runtime.ExceptionServices.ExceptionDispatchInfo.Capture(e);
        return 1;
      }
    };
    int hr = api.discover(timeoutMs, ownQuerier ? 1u : 0u, report, IntPtr.Zero);
    GC.KeepAlive(report);
    if (thrown != null) thrown.Throw();
    Fail("camptpip_discover", hr);
    return present;
  }

  /// <summary>The identity a transport introduces this host with unless given one.</summary>
  public static PtpIpIdentity DefaultIdentity(string libraryDirectory = null) {
    Identity found;
    Fail("camptpip_default_identity", ApiFor(libraryDirectory).defaultIdentity(out found));
    return ToIdentity(found);
  }

  /// <summary>The camera's GUID, name and protocol version from its latest Ack.</summary>
  public PtpIpIdentity CameraIdentity {
    get {
      Identity found = default(Identity);
      Fail("camptpip_camera_identity", Use(h => api.cameraIdentity(h, out found)));
      return ToIdentity(found);
    }
  }

  internal override void Throw(string operation, int hresult) { Fail(operation, hresult); }

  static void Fail(string operation, int hresult) { Raise(operation, hresult, Name); }

  static string Name(uint result) {
    switch ((ResultCode)result) {
      case ResultCode.TransportProtocol: return "protocol broken";
      case ResultCode.TransportClosed: return "connection closed";
      case ResultCode.TransportTimeout: return "timeout";
      case ResultCode.PtpIpInitFail: return "Init Fail";
      case ResultCode.PtpIpConnectRefused: return "connection refused";
      case ResultCode.PtpIpHostNotFound: return "host not found";
      case ResultCode.PtpIpNoNetwork: return "no network";
    }
    return "transport failed";
  }
}

}  // namespace Camsdk
