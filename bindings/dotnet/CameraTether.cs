// Tethering: camptp's tether tracker (camptp_tether_*) fed with a transport's events,
// handing out every object the camera announces once, in order, with one deadline for
// each capture the host expects.
using System;
using System.IO;
using System.Runtime.InteropServices;
using Camsdk.Native;

namespace Camsdk {

/// <summary>What a <see cref="CameraTether"/> has seen (CamPtpTetherCounts).</summary>
[StructLayout(LayoutKind.Sequential)]
public readonly struct TetherCounts {
  readonly uint announced, duplicates, dropped, queued, expected, completed, timedOut, otherEvents;
  /// <summary>ObjectAdded of a new handle: queued (or dropped).</summary>
  public uint Announced { get { return announced; } }
  /// <summary>ObjectAdded of a handle already announced: skipped.</summary>
  public uint Duplicates { get { return duplicates; } }
  /// <summary>New handles not queued: the queue was full.</summary>
  public uint Dropped { get { return dropped; } }
  /// <summary>Handles waiting for <see cref="CameraTether.Next"/> now.</summary>
  public uint Queued { get { return queued; } }
  /// <summary>Captures expected (<see cref="CameraTether.Expect"/>).</summary>
  public uint Expected { get { return expected; } }
  /// <summary>Of them, ended by their CaptureComplete.</summary>
  public uint Completed { get { return completed; } }
  /// <summary>Of them, ended by their deadline.</summary>
  public uint TimedOut { get { return timedOut; } }
  /// <summary>Every other event, and a CaptureComplete of no capture expected.</summary>
  public uint OtherEvents { get { return otherEvents; } }
}

/// <summary>CAMPTP_E_NO_PICTURE: the capture expected announced no object by its
/// deadline (the connection is not broken). A <see cref="TimeoutException"/>.</summary>
[Serializable]
public class NoPictureException : TimeoutException, ICamsdkError {
  /// <summary>The C function that failed.</summary>
  public string Operation { get; private set; }
  /// <summary>CAMPTP_E_NO_PICTURE.</summary>
  public uint Result { get; private set; }
  /// <summary>The same result as a <see cref="ResultCode"/>.</summary>
  public ResultCode Code { get { return (ResultCode)Result; } }
  /// <summary>operation's capture announced no object in time.</summary>
  public NoPictureException(string operation, uint result)
      : base(Results.Message(operation, result, "the capture announced no object by its deadline")) {
    Operation = operation;
    Result = result;
    HResult = unchecked((int)result);
  }
#pragma warning disable 1591  // the standard constructors, as on their base
  public NoPictureException() : this("a capture announced no object by its deadline") {}
  public NoPictureException(string message) : this(message, (Exception)null) {}
  public NoPictureException(string message, Exception inner) : base(message, inner) {
    Operation = "";
    Result = (uint)ResultCode.PtpNoPicture;
  }
  protected NoPictureException(System.Runtime.Serialization.SerializationInfo info,
                               System.Runtime.Serialization.StreamingContext context)
      : base(info, context) {
    Operation = info.GetString("Operation");
    Result = info.GetUInt32("Result");
  }
#pragma warning restore 1591
  /// <summary>Serializes the operation and the result with the rest.</summary>
  [System.Security.SecurityCritical]
  public override void GetObjectData(System.Runtime.Serialization.SerializationInfo info,
                                     System.Runtime.Serialization.StreamingContext context) {
    base.GetObjectData(info, context);
    info.AddValue("Operation", Operation);
    info.AddValue("Result", Result);
  }
}

/// <summary>A tether tracker on a transport's events: every ObjectAdded of a handle not
/// announced before queues it, in order (several from one capture included; a duplicate
/// is skipped and counted). Call <see cref="Expect"/> before starting a capture
/// (<see cref="CameraSession.InitiateCapture"/>, or a snap command), then
/// <see cref="Next"/> until it returns null, downloading each handle:
/// <code>
/// using (var tether = new CameraTether(transport)) {
///   tether.Expect(TimeSpan.FromSeconds(10));
///   session.InitiateCapture();
///   for (uint? handle; (handle = tether.Next()) != null;)
///     session.DownloadToDirectory(handle.Value, "shots");
/// }
/// </code>
/// The tracker sends nothing and has no session; Dispose stops taking events and frees
/// it once a post under way has returned.</summary>
public sealed class CameraTether : IDisposable {
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate int CreateFn(out IntPtr tether);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void DestroyFn(IntPtr tether);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate void PostFn(IntPtr tether, ref Transport.Event e);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate int ExpectFn(IntPtr tether, uint timeoutMs);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate int NextFn(IntPtr tether, out uint handle);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  delegate int CountsFn(IntPtr tether, out TetherCounts counts);

  sealed class Api {
    public CreateFn create; public DestroyFn destroy; public PostFn post; public ExpectFn expect;
    public NextFn next; public CountsFn counts;
    public Api(string directory) {
      IntPtr lib = Libraries.Load(Path.Combine(directory, Libraries.FileName("camptp")));
      create = Libraries.Function<CreateFn>(lib, "camptp_tether_create");
      destroy = Libraries.Function<DestroyFn>(lib, "camptp_tether_destroy");
      post = Libraries.Function<PostFn>(lib, "camptp_tether_post");
      expect = Libraries.Function<ExpectFn>(lib, "camptp_tether_expect");
      next = Libraries.Function<NextFn>(lib, "camptp_tether_next");
      counts = Libraries.Function<CountsFn>(lib, "camptp_tether_counts");
    }
  }

  // The tracker, destroyed when the last use (a post on the transport's thread) is over.
  sealed class TrackerHandle : NativeHandle {
    readonly DestroyFn destroy;
    public TrackerHandle(DestroyFn destroy) : base(true) { this.destroy = destroy; }
    public void Take(IntPtr tracker) { SetHandle(tracker); }
    protected override bool ReleaseHandle() {
      destroy(handle);
      return true;
    }
  }

  readonly Api api;
  readonly TrackerHandle tracker;
  readonly Transport transport;
  readonly EventHandler<CameraEventArgs> forward;

  /// <summary>A tracker fed with transport's events (null: none; the host posts them with
  /// <see cref="Post"/>), from the camptp library of libraryDirectory (else
  /// $CAMSDK_LIBRARY_DIR, else this assembly's directory).</summary>
  public CameraTether(Transport transport, string libraryDirectory = null) {
    api = new Api(Libraries.FindDirectory(libraryDirectory));
    tracker = new TrackerHandle(api.destroy);
    IntPtr made = IntPtr.Zero;
    System.Runtime.CompilerServices.RuntimeHelpers.PrepareConstrainedRegions();
    try {} finally {
      int result = api.create(out made);
      if (result == 0) tracker.Take(made);
    }
    if (tracker.IsInvalid) {
      tracker.SetHandleAsInvalid();
      throw new CamsdkOutOfMemoryException("camptp_tether_create", (uint)ResultCode.OutOfMemory);
    }
    this.transport = transport;
    forward = (sender, e) => Post(e);
    if (transport != null) transport.EventReceived += forward;
  }

  /// <summary>Hands the tracker one event the host read itself (a closed tracker ignores
  /// it).</summary>
  public void Post(CameraEventArgs cameraEvent) {
    if (cameraEvent == null) throw new ArgumentNullException("cameraEvent");
    var e = new Transport.Event {
      code = cameraEvent.Code, transactionId = cameraEvent.TransactionId,
      numParams = (uint)Math.Min(cameraEvent.Parameters.Count, 3), @params = new uint[3]};
    for (int i = 0; i < e.numParams; ++i) e.@params[i] = cameraEvent.Parameters[i];
    bool held = false;
    try {
      if (tracker.IsClosed) return;
      tracker.DangerousAddRef(ref held);
      api.post(tracker.DangerousGetHandle(), ref e);
    } catch (ObjectDisposedException) {  // disposed meanwhile: the event goes by
    } finally {
      if (held) tracker.DangerousRelease();
    }
  }

  /// <summary>Expects a capture whose one deadline is timeout from now: call it before
  /// starting the capture, so that none of its events goes by unseen.</summary>
  public void Expect(TimeSpan timeout) {
    double ms = Math.Ceiling(timeout.TotalMilliseconds);
    if (ms < 0 || ms > uint.MaxValue)
      throw new ArgumentOutOfRangeException("timeout", timeout, "0 to 2^32 - 1 ms");
    Fail("camptp_tether_expect", tracker.Use(t => api.expect(t, (uint)ms)));
  }

  /// <summary>The next object to fetch, waiting for it while a capture is expected (until
  /// its deadline at most); null when none is queued and no capture is expected (it
  /// ended with its CaptureComplete, or at its deadline after announcing an object).
  /// <see cref="NoPictureException"/>: the deadline passed with no object.</summary>
  public uint? Next() {
    uint handle = 0;
    int result = tracker.Use(t => api.next(t, out handle));
    if (result == (int)ResultCode.False) return null;
    Fail("camptp_tether_next", result);
    return handle;
  }

  /// <summary>What the tracker has seen.</summary>
  public TetherCounts Counts {
    get {
      TetherCounts counts = default(TetherCounts);
      Fail("camptp_tether_counts", tracker.Use(t => api.counts(t, out counts)));
      return counts;
    }
  }

  static void Fail(string operation, int hresult) {
    uint result = unchecked((uint)hresult);
    if (result == 0) return;
    if ((ResultCode)result == ResultCode.PtpNoPicture) throw new NoPictureException(operation, result);
    throw Results.ErrorFor(operation, result, false);
  }

  /// <summary>Stops taking the transport's events and frees the tracker once a post under
  /// way has returned. Safe to call again.</summary>
  public void Dispose() {
    if (transport != null) {
      try {
        transport.EventReceived -= forward;
      } catch (ObjectDisposedException) {  // a closed transport posts nothing
      }
    }
    tracker.Dispose();
  }
}

}  // namespace Camsdk
