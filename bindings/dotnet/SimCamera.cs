// The simulated camera (camsim.h) through its C interface.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using Camsdk.Native;

namespace Camsdk {

/// <summary>A simulated camera: pass it to a CameraSession. It answers every operation
/// from its own state, keeps what it is sent, and its fault switches make it misbehave.
/// Dispose destroys it; Live counts the cameras not yet destroyed.</summary>
public sealed class SimCamera : IDevice, IDisposable {
  public const uint AnswerWhole = 0, AnswerCut = 1, AnswerBadChecksum = 2;
  /// <summary>How its PTP/IP responder misbehaves (FaultNetwork).</summary>
  public const uint NetNone = 0, NetCloseMidData = 1, NetStall = 2, NetShortLength = 3,
                    NetHugeLength = 4, NetWrongTransaction = 5, NetOverrun = 6, NetInitFail = 7,
                    NetProbe = 8, NetEvents = 9;

  // The C functions' types (cdecl, which is the only convention on x86-64).
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate IntPtr CreateFn();
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void VoidFn(IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate IntPtr PointerFn(IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void SetU16Fn(IntPtr camera, ushort v);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void SetU32Fn(IntPtr camera, uint v);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void SetI32Fn(IntPtr camera, int v);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate uint GetU32Fn(IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate ushort GetU16Fn(IntPtr camera);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate void ClockFn(IntPtr camera, out CamClockAdj a);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate void Group1Fn(IntPtr camera, out CamDataGrp1 g);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate void Group2Fn(IntPtr camera, out CamDataGrp2 g);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate void Group4Fn(IntPtr camera, out CamDataGrp4 g);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int EntryFn(IntPtr camera, uint index, out Native.TagEntry entry);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate IntPtr ListenFn(IntPtr camera, string address, ushort port);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate ushort PortFn(IntPtr server);

  // The functions of one camsim library.
  sealed class Api {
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
    "camsim_server_connections", "camsim_server_stop"};

  static readonly Dictionary<string, Api> apis = new Dictionary<string, Api>();
  static int live;
  /// <summary>The simulated cameras created and not yet destroyed.</summary>
  public static int Live { get { return live; } }

  readonly Api api;
  IntPtr camera;
  readonly List<SimServer> servers = new List<SimServer>();

  /// <summary>A new camera from the camsim library of libraryDirectory (else
  /// $CAMSDK_LIBRARY_DIR, else this assembly's directory).</summary>
  public SimCamera(string libraryDirectory = null) {
    string directory = Libraries.FindDirectory(libraryDirectory);
    lock (apis) {
      if (!apis.TryGetValue(directory, out api)) apis[directory] = api = new Api(directory);
    }
    camera = api.create();
    if (camera == IntPtr.Zero) throw new OutOfMemoryException("camsim_create");
    System.Threading.Interlocked.Increment(ref live);
    device = api.device(camera);
  }

  readonly IntPtr device;
  /// <summary>The address to put into CamSession.device (ObjectDisposedException once
  /// disposed).</summary>
  public IntPtr Device { get { return Handle == IntPtr.Zero ? IntPtr.Zero : device; } }

  public void Dispose() {
    if (camera == IntPtr.Zero) return;
    foreach (var server in servers) server.Dispose();
    servers.Clear();
    api.destroy(camera);
    camera = IntPtr.Zero;
    System.Threading.Interlocked.Decrement(ref live);
    GC.SuppressFinalize(this);
  }
  ~SimCamera() { Dispose(); }

  IntPtr Handle {
    get {
      if (camera == IntPtr.Zero) throw new ObjectDisposedException("SimCamera");
      return camera;
    }
  }

  public void FaultResponseCode(ushort code) { api.faultResponseCode(Handle, code); }
  public void FaultEscapeResult(uint result) {
    api.faultEscapeResult(Handle, unchecked((int)result));
  }
  public void FaultReportedCount(uint count) { api.faultReportedCount(Handle, count); }
  public void FaultAnswer(uint kind) { api.faultAnswer(Handle, kind); }
  public void FaultNetwork(uint kind) { api.faultNetwork(Handle, kind); }
  /// <summary>Clears every fault switch, the network's included.</summary>
  public void ClearFaults() { api.clearFaults(Handle); }

  /// <summary>Serves this camera over PTP/IP on address (numeric) and port (0: any free
  /// port, see SimServer.Port) until the server is disposed; disposing the camera stops
  /// its servers first.</summary>
  public SimServer Listen(string address = "127.0.0.1", ushort port = 0) {
    IntPtr server = api.listen(Handle, address, port);
    if (server == IntPtr.Zero)
      throw new IOException("camsim_listen: cannot listen on " + address + " port " + port);
    var served = new SimServer(server, api.serverPort(server), s => api.serverProbeResponses(s),
                               s => api.serverConnections(s), s => api.serverStop(s));
    servers.Add(served);
    return served;
  }

  public uint Exchanges { get { return api.exchanges(Handle); } }
  public ushort SnapValue { get { return api.snapValue(Handle); } }
  public uint SnapCount { get { return api.snapCount(Handle); } }
  public CamClockAdj Clock { get { CamClockAdj a; api.clock(Handle, out a); return a; } }
  public uint ClockAdjustments { get { return api.clockAdjustments(Handle); } }
  public CamDataGrp1 Group1 { get { CamDataGrp1 g; api.group1(Handle, out g); return g; } }
  public CamDataGrp2 Group2 { get { CamDataGrp2 g; api.group2(Handle, out g); return g; } }
  public CamDataGrp4 Group4 { get { CamDataGrp4 g; api.group4(Handle, out g); return g; } }
  public uint FocusWrites { get { return api.focusWrites(Handle); } }
  public uint FileCount { get { return api.fileCount(Handle); } }
  public uint FileRequest { get { return api.fileRequest(Handle); } }
  public uint FileListings { get { return api.fileListings(Handle); } }

  /// <summary>The entries of the latest focus write the camera accepted (copies).</summary>
  public List<TagEntry> FocusEntries() {
    var entries = new List<TagEntry>();
    uint count = api.focusCount(Handle);
    for (uint i = 0; i < count; ++i) {
      Native.TagEntry e;
      if (api.focusEntry(Handle, i, out e) == 0) break;
      var entry = new TagEntry(e.tag, e.type, e.count, null);
      if (e.value != IntPtr.Zero) {
        entry.Value = new byte[entry.ValueSize];
        Marshal.Copy(e.value, entry.Value, 0, entry.Value.Length);
      }
      entries.Add(entry);
    }
    return entries;
  }
}

/// <summary>A simulated camera served over PTP/IP (SimCamera.Listen). Dispose stops it.</summary>
public sealed class SimServer : IDisposable {
  IntPtr server;
  readonly Func<IntPtr, uint> probeResponses, connections;
  readonly Action<IntPtr> stop;
  internal SimServer(IntPtr server, ushort port, Func<IntPtr, uint> probeResponses,
                     Func<IntPtr, uint> connections, Action<IntPtr> stop) {
    this.server = server;
    Port = port;
    this.probeResponses = probeResponses;
    this.connections = connections;
    this.stop = stop;
  }
  /// <summary>The TCP port it listens on.</summary>
  public ushort Port { get; private set; }
  IntPtr Handle {
    get {
      if (server == IntPtr.Zero) throw new ObjectDisposedException("SimServer");
      return server;
    }
  }
  /// <summary>The Probe Responses it received.</summary>
  public uint ProbeResponses { get { return probeResponses(Handle); } }
  /// <summary>The initiators that completed both Inits.</summary>
  public uint Connections { get { return connections(Handle); } }
  public void Dispose() {
    if (server == IntPtr.Zero) return;
    stop(server);
    server = IntPtr.Zero;
  }
}

}  // namespace Camsdk
