// The simulated camera (camsim.h) through its C interface.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using Camsdk.Native;

namespace Camsdk {

/// <summary>A simulated camera: pass it to a CameraSession. It answers every operation
/// from its own state, keeps what it is sent, and its fault switches make it misbehave.
/// Dispose stops its servers and destroys it once the calls through it in flight have
/// returned (its native object is behind a SafeHandle, so a camera that is never
/// disposed is destroyed by the runtime). Live counts the cameras not yet
/// destroyed.</summary>
public sealed class SimCamera : IDevice, IDisposable {
#pragma warning disable 1591  // camsim.h's CAMSIM_ANSWER_ and CAMSIM_NET_ values
  public const uint AnswerWhole = 0, AnswerCut = 1, AnswerBadChecksum = 2;
  public const uint NetNone = 0, NetCloseMidData = 1, NetStall = 2, NetShortLength = 3,
                    NetHugeLength = 4, NetWrongTransaction = 5, NetOverrun = 6, NetInitFail = 7,
                    NetProbe = 8, NetEvents = 9;
  public const uint CaptureObjects = 1, CaptureDuplicateAdded = 2, CaptureCompleteEveryMs = 3;
#pragma warning restore 1591

  // The C functions' types (cdecl, which is the only convention on x86-64).
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate IntPtr CreateFn();
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate void VoidFn(IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate IntPtr PointerFn(IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate void SetU16Fn(IntPtr camera, ushort v);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate void SetU32Fn(IntPtr camera, uint v);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate void SetI32Fn(IntPtr camera, int v);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate uint GetU32Fn(IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate ushort GetU16Fn(IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate void ClockFn(IntPtr camera, out CamClockAdj a);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate void Group1Fn(IntPtr camera, out CamDataGrp1 g);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate void Group2Fn(IntPtr camera, out CamDataGrp2 g);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate void Group4Fn(IntPtr camera, out CamDataGrp4 g);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate int EntryFn(IntPtr camera, uint index, out Native.TagEntry entry);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate IntPtr ListenFn(IntPtr camera, string address, ushort port);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate ushort PortFn(IntPtr server);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate void BehaviourFn(IntPtr camera, uint behaviour, uint value);

  // The functions of one camsim library.
  internal sealed class Api {
    public CreateFn create; public VoidFn destroy, clearFaults; public PointerFn device;
    public SetU16Fn faultResponseCode; public SetI32Fn faultEscapeResult;
    public SetU32Fn faultReportedCount, faultAnswer;
    public GetU32Fn exchanges, snapCount, clockAdjustments, focusCount, focusWrites, fileCount,
        fileRequest, fileListings;
    public GetU16Fn snapValue; public ClockFn clock;
    public Group1Fn group1; public Group2Fn group2; public Group4Fn group4;
    public EntryFn focusEntry;
    public SetU32Fn faultNetwork; public ListenFn listen; public PortFn serverPort;
    public GetU32Fn serverProbeResponses, serverConnections; public VoidFn serverStop;
    public BehaviourFn captureBehaviour; public Transport.ReadEventFn readEvent;

    public Api(string directory) {
      IntPtr lib = Libraries.Load(Path.Combine(directory, Libraries.FileName("camsim")));
      create = Libraries.Function<CreateFn>(lib, "camsim_create");
      destroy = Libraries.Function<VoidFn>(lib, "camsim_destroy");
      device = Libraries.Function<PointerFn>(lib, "camsim_device");
      faultResponseCode = Libraries.Function<SetU16Fn>(lib, "camsim_fault_response_code");
      faultEscapeResult = Libraries.Function<SetI32Fn>(lib, "camsim_fault_escape_result");
      faultReportedCount = Libraries.Function<SetU32Fn>(lib, "camsim_fault_reported_count");
      faultAnswer = Libraries.Function<SetU32Fn>(lib, "camsim_fault_answer");
      clearFaults = Libraries.Function<VoidFn>(lib, "camsim_clear_faults");
      exchanges = Libraries.Function<GetU32Fn>(lib, "camsim_exchanges");
      snapValue = Libraries.Function<GetU16Fn>(lib, "camsim_snap_value");
      snapCount = Libraries.Function<GetU32Fn>(lib, "camsim_snap_count");
      clock = Libraries.Function<ClockFn>(lib, "camsim_clock");
      clockAdjustments = Libraries.Function<GetU32Fn>(lib, "camsim_clock_adjustments");
      group1 = Libraries.Function<Group1Fn>(lib, "camsim_group1");
      group2 = Libraries.Function<Group2Fn>(lib, "camsim_group2");
      group4 = Libraries.Function<Group4Fn>(lib, "camsim_group4");
      focusCount = Libraries.Function<GetU32Fn>(lib, "camsim_focus_count");
      focusEntry = Libraries.Function<EntryFn>(lib, "camsim_focus_entry");
      focusWrites = Libraries.Function<GetU32Fn>(lib, "camsim_focus_writes");
      fileCount = Libraries.Function<GetU32Fn>(lib, "camsim_file_count");
      fileRequest = Libraries.Function<GetU32Fn>(lib, "camsim_file_request");
      fileListings = Libraries.Function<GetU32Fn>(lib, "camsim_file_listings");
      faultNetwork = Libraries.Function<SetU32Fn>(lib, "camsim_fault_network");
      listen = Libraries.Function<ListenFn>(lib, "camsim_listen");
      serverPort = Libraries.Function<PortFn>(lib, "camsim_server_port");
      serverProbeResponses = Libraries.Function<GetU32Fn>(lib, "camsim_server_probe_responses");
      serverConnections = Libraries.Function<GetU32Fn>(lib, "camsim_server_connections");
      serverStop = Libraries.Function<VoidFn>(lib, "camsim_server_stop");
      captureBehaviour = Libraries.Function<BehaviourFn>(lib, "camsim_capture_behaviour");
      readEvent = Libraries.Function<Transport.ReadEventFn>(lib, "camsim_read_event");
    }
  }

  /// <summary>The names of every function this class calls, for the suite's check
  /// against camsim.h.</summary>
  public static readonly string[] Functions = {
    "camsim_create", "camsim_destroy", "camsim_device", "camsim_fault_response_code",
    "camsim_fault_escape_result", "camsim_fault_reported_count", "camsim_fault_answer",
    "camsim_clear_faults", "camsim_exchanges", "camsim_snap_value", "camsim_snap_count",
    "camsim_clock", "camsim_clock_adjustments", "camsim_group1", "camsim_group2",
    "camsim_group4", "camsim_focus_count", "camsim_focus_entry", "camsim_focus_writes",
    "camsim_file_count", "camsim_file_request", "camsim_file_listings", "camsim_fault_network",
    "camsim_listen", "camsim_server_port", "camsim_server_probe_responses",
    "camsim_server_connections", "camsim_server_stop", "camsim_capture_behaviour",
    "camsim_read_event"};

  static readonly Dictionary<string, Api> apis = new Dictionary<string, Api>();
  static int live;
  /// <summary>The simulated cameras created and not yet destroyed.</summary>
  public static int Live { get { return live; } }

  /// <summary>The camera's native object; camsim_destroy runs when it is released.</summary>
  sealed class CameraHandle : DeviceHandle {
    readonly Api api;
    public CameraHandle(Api api) : base(true) {
      this.api = api;
      System.Runtime.CompilerServices.RuntimeHelpers.PrepareConstrainedRegions();
      try {} finally {
        SetHandle(api.create());
        if (handle != IntPtr.Zero) System.Threading.Interlocked.Increment(ref live);
      }
      if (handle != IntPtr.Zero) Device = api.device(handle);
    }
    protected override bool ReleaseHandle() {
      api.destroy(handle);
      System.Threading.Interlocked.Decrement(ref live);
      return true;
    }
  }

  readonly Api api;
  readonly CameraHandle camera;
  readonly List<SimServer> servers = new List<SimServer>();

  /// <summary>A new camera from the camsim library of libraryDirectory (else
  /// $CAMSDK_LIBRARY_DIR, else this assembly's directory).</summary>
  public SimCamera(string libraryDirectory = null) {
    string directory = Libraries.FindDirectory(libraryDirectory);
    lock (apis) {
      if (!apis.TryGetValue(directory, out api)) apis[directory] = api = new Api(directory);
    }
    camera = new CameraHandle(api);
    if (camera.IsInvalid) {
      camera.SetHandleAsInvalid();
      throw new OutOfMemoryException("camsim_create");
    }
  }

  /// <summary>The camera's handle (ObjectDisposedException once disposed).</summary>
  public DeviceHandle Handle {
    get {
      if (camera.IsClosed) throw new ObjectDisposedException("SimCamera");
      return camera;
    }
  }

  /// <summary>Stops its servers and destroys the camera once no call runs through it.
  /// Safe to call again and from several threads at once.</summary>
  public void Dispose() {
    SimServer[] stopping;
    lock (servers) {
      stopping = servers.ToArray();
      servers.Clear();
    }
    foreach (var server in stopping) server.Dispose();
    camera.Dispose();
  }

  T Use<T>(Func<IntPtr, T> use) {
    if (camera.IsClosed) throw new ObjectDisposedException("SimCamera");
    return camera.Use(use);
  }
  void Use(Action<IntPtr> use) { Use(h => { use(h); return 0; }); }

  /// <summary>Answers every command with this PTP response code.</summary>
  public void FaultResponseCode(ushort code) { Use(h => api.faultResponseCode(h, code)); }
  /// <summary>Escape returns this HRESULT.</summary>
  public void FaultEscapeResult(uint result) {
    Use(h => api.faultEscapeResult(h, unchecked((int)result)));
  }
  /// <summary>Escape reports this byte count instead of the bytes it wrote.</summary>
  public void FaultReportedCount(uint count) { Use(h => api.faultReportedCount(h, count)); }
  /// <summary>Spoils the read data: AnswerWhole, AnswerCut or AnswerBadChecksum.</summary>
  public void FaultAnswer(uint kind) { Use(h => api.faultAnswer(h, kind)); }
  /// <summary>How its PTP/IP responder misbehaves: one of the Net values.</summary>
  public void FaultNetwork(uint kind) { Use(h => api.faultNetwork(h, kind)); }
  /// <summary>How a capture shows on the event channel: one of the Capture values and
  /// its value (camsim.h); a value out of range is ignored.</summary>
  public void CaptureBehaviour(uint behaviour, uint value) {
    Use(h => api.captureBehaviour(h, behaviour, value));
  }
  /// <summary>The next event the camera raised for the in-process host, waiting up to
  /// timeoutMs for one; null when none came.</summary>
  public CameraEventArgs ReadEvent(uint timeoutMs = 0) {
    Transport.Event e = default(Transport.Event);
    int hresult = Use(h => api.readEvent(h, out e, timeoutMs));
    return hresult == 0 ? Transport.ToEvent(e) : null;
  }
  /// <summary>Clears every fault switch, the network's included.</summary>
  public void ClearFaults() { Use(h => api.clearFaults(h)); }

  /// <summary>Serves this camera over PTP/IP on address (numeric) and port (0: any free
  /// port, see SimServer.Port) until the server is disposed; disposing the camera stops
  /// its servers first.</summary>
  public SimServer Listen(string address = "127.0.0.1", ushort port = 0) {
    if (address == null) throw new ArgumentNullException("address");
    lock (servers) {
      var served = Use(h => SimServer.Start(api, camera, h, address, port));
      servers.Add(served);
      return served;
    }
  }

  /// <summary>The exchanges it answered.</summary>
  public uint Exchanges { get { return Use(h => api.exchanges(h)); } }
  /// <summary>The latest snap value it was sent.</summary>
  public ushort SnapValue { get { return Use(h => api.snapValue(h)); } }
  /// <summary>The snap commands it was sent.</summary>
  public uint SnapCount { get { return Use(h => api.snapCount(h)); } }
  /// <summary>The clock adjustment it holds.</summary>
  public CamClockAdj Clock { get { return Use(h => { CamClockAdj a; api.clock(h, out a); return a; }); } }
  /// <summary>The clock adjustments it was sent.</summary>
  public uint ClockAdjustments { get { return Use(h => api.clockAdjustments(h)); } }
  /// <summary>Settings group 1 as it holds it.</summary>
  public CamDataGrp1 Group1 { get { return Use(h => { CamDataGrp1 g; api.group1(h, out g); return g; }); } }
  /// <summary>Settings group 2 as it holds it.</summary>
  public CamDataGrp2 Group2 { get { return Use(h => { CamDataGrp2 g; api.group2(h, out g); return g; }); } }
  /// <summary>Settings group 4 as it holds it.</summary>
  public CamDataGrp4 Group4 { get { return Use(h => { CamDataGrp4 g; api.group4(h, out g); return g; }); } }
  /// <summary>The focus writes it accepted.</summary>
  public uint FocusWrites { get { return Use(h => api.focusWrites(h)); } }
  /// <summary>The files of its listing.</summary>
  public uint FileCount { get { return Use(h => api.fileCount(h)); } }
  /// <summary>The request value of the latest file listing.</summary>
  public uint FileRequest { get { return Use(h => api.fileRequest(h)); } }
  /// <summary>The file listings it answered.</summary>
  public uint FileListings { get { return Use(h => api.fileListings(h)); } }

  /// <summary>The entries of the latest focus write the camera accepted (copies).</summary>
  public IReadOnlyList<TagEntry> FocusEntries() {
    return Use(h => {
      var entries = new List<TagEntry>();
      uint count = api.focusCount(h);
      for (uint i = 0; i < count; ++i) {
        Native.TagEntry e;
        if (api.focusEntry(h, i, out e) == 0) break;
        entries.Add(TagEntry.Copy(e));
      }
      return entries.AsReadOnly();
    });
  }
}

/// <summary>A simulated camera served over PTP/IP (SimCamera.Listen). Dispose stops it;
/// the server keeps its camera's native object alive until then.</summary>
public sealed class SimServer : IDisposable {
  sealed class ServerHandle : NativeHandle {
    readonly SimCamera.Api api;
    readonly SafeHandle camera;
    bool holdsCamera;
    public ServerHandle(SimCamera.Api api, SafeHandle camera) : base(true) {
      this.api = api;
      this.camera = camera;
    }
    public void Start(IntPtr sim, string address, ushort port) {
      camera.DangerousAddRef(ref holdsCamera);
      System.Runtime.CompilerServices.RuntimeHelpers.PrepareConstrainedRegions();
      try {} finally { SetHandle(api.listen(sim, address, port)); }
      if (handle == IntPtr.Zero && holdsCamera) {  // no server: nothing will release it
        camera.DangerousRelease();
        holdsCamera = false;
      }
    }
    protected override bool ReleaseHandle() {
      api.serverStop(handle);
      if (holdsCamera) camera.DangerousRelease();
      return true;
    }
  }

  readonly SimCamera.Api api;
  readonly ServerHandle server;

  SimServer(SimCamera.Api api, ServerHandle server) {
    this.api = api;
    this.server = server;
    Port = api.serverPort(server.DangerousGetHandle());
  }

  internal static SimServer Start(SimCamera.Api api, SafeHandle camera, IntPtr sim,
                                  string address, ushort port) {
    var handle = new ServerHandle(api, camera);
    handle.Start(sim, address, port);
    if (handle.IsInvalid) {
      handle.Dispose();
      throw new IOException("camsim_listen: cannot listen on " + address + " port " + port);
    }
    return new SimServer(api, handle);
  }

  /// <summary>The TCP port it listens on.</summary>
  public ushort Port { get; private set; }

  T Use<T>(Func<IntPtr, T> use) {
    if (server.IsClosed) throw new ObjectDisposedException("SimServer");
    return server.Use(use);
  }
  /// <summary>The Probe Responses it received.</summary>
  public uint ProbeResponses { get { return Use(h => api.serverProbeResponses(h)); } }
  /// <summary>The initiators that completed both Inits.</summary>
  public uint Connections { get { return Use(h => api.serverConnections(h)); } }
  /// <summary>Stops the server and closes its connections.</summary>
  public void Dispose() { server.Dispose(); }
}

}  // namespace Camsdk
