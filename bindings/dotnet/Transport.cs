// What every transport's class does alike, over the C functions every transport has
// (its prefix's _set_timeout, _status, _reconnect, _read_event, _dropped_events,
// _set_event_callback): the timeout, the state, reconnecting, and the camera's events,
// read or raised on the transport's own thread.
using System;
using System.Collections.Generic;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;
using System.Threading;
using Camsdk.Native;

namespace Camsdk {

/// <summary>An event the camera sent (a transport's <see cref="Transport.ReadEvent"/> and
/// <see cref="Transport.EventReceived"/>): its code, transaction ID and 0 to 3
/// parameters.</summary>
public class CameraEventArgs : EventArgs {
  /// <summary>An event of code with its parameters (at most 3 are kept).</summary>
  public CameraEventArgs(ushort code, uint transactionId, IList<uint> parameters) {
    if (parameters == null) throw new ArgumentNullException("parameters");
    var kept = new uint[Math.Min(parameters.Count, 3)];
    for (int i = 0; i < kept.Length; ++i) kept[i] = parameters[i];
    Code = code; TransactionId = transactionId; Parameters = Array.AsReadOnly(kept);
  }
  /// <summary>The event code (0x4002 ObjectAdded, 0x400D CaptureComplete, ...).</summary>
  public ushort Code { get; private set; }
  /// <summary>The transaction it belongs to.</summary>
  public uint TransactionId { get; private set; }
  /// <summary>Its 0 to 3 parameters (ObjectAdded: the new object's handle first).</summary>
  public IReadOnlyList<uint> Parameters { get; private set; }
  /// <summary>The event in one line.</summary>
  public override string ToString() {
    return string.Format("event 0x{0:X4} transaction {1} ({2})", Code, TransactionId,
                         string.Join(", ", Parameters));
  }
}

/// <summary>An exception an <see cref="Transport.EventReceived"/> handler threw, handed
/// to <see cref="Transport.HandlerFailed"/>.</summary>
public class HandlerFailedEventArgs : EventArgs {
  /// <summary>The exception thrown, with the event it was handling.</summary>
  public HandlerFailedEventArgs(Exception exception, CameraEventArgs cameraEvent) {
    Exception = exception; Event = cameraEvent;
  }
  /// <summary>What the handler threw.</summary>
  public Exception Exception { get; private set; }
  /// <summary>The event it was handling.</summary>
  public CameraEventArgs Event { get; private set; }
}

/// <summary>A transport: a road to a camera whose device a CameraSession uses. Its
/// operations time out, its connection is in sync or broken (Status), and the camera's
/// events are read (ReadEvent) or raised (EventReceived).</summary>
public abstract class Transport : IDevice, IDisposable {
#pragma warning disable 1591  // camtransport.h's CAM_TRANSPORT_E_ results
  [Obsolete("Use ResultCode.TransportProtocol")] public const uint E_PROTOCOL = 0x8007003A;
  [Obsolete("Use ResultCode.TransportClosed")] public const uint E_CLOSED = 0x800704CA;
  [Obsolete("Use ResultCode.TransportTimeout")] public const uint E_TIMEOUT = 0x800705B4;
  [Obsolete("Use ResultCode.InsufficientBuffer")]
  public const uint E_INSUFFICIENT_BUFFER = 0x8007007A;
#pragma warning restore 1591

  [StructLayout(LayoutKind.Sequential)]
  internal struct Event {
    public ushort code, reserved;
    public uint transactionId, numParams;
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 3)] public uint[] @params;
  }

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int TimeoutFn(IntPtr t, uint ms);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int CancelFn(IntPtr t, int cancel);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int StatusFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate int ReadEventFn(IntPtr t, out Event e, uint timeoutMs);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate uint CountFn(IntPtr t);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate void EventCallback(IntPtr context, ref Event e);
  [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
  internal delegate int SetCallbackFn(IntPtr t, EventCallback callback, IntPtr context);

  /// <summary>The functions every transport's library has, found by their prefix.</summary>
  internal sealed class Common {
    readonly string prefix;
    internal readonly TimeoutFn setTimeout;
    internal readonly StatusFn status, reconnect;
    internal readonly ReadEventFn readEvent;
    internal readonly CountFn droppedEvents;
    internal readonly SetCallbackFn setEventCallback;
    internal readonly CancelFn setCancel;
    internal Common(IntPtr lib, string prefix) {
      this.prefix = prefix;
      setTimeout = Libraries.Function<TimeoutFn>(lib, prefix + "set_timeout");
      status = Libraries.Function<StatusFn>(lib, prefix + "status");
      reconnect = Libraries.Function<StatusFn>(lib, prefix + "reconnect");
      readEvent = Libraries.Function<ReadEventFn>(lib, prefix + "read_event");
      droppedEvents = Libraries.Function<CountFn>(lib, prefix + "dropped_events");
      setEventCallback = Libraries.Function<SetCallbackFn>(lib, prefix + "set_event_callback");
      setCancel = Libraries.Function<CancelFn>(lib, prefix + "set_cancel");
    }
    internal string Name(string function) { return prefix + function; }
    internal static string[] Names(string prefix) {
      return new[] {prefix + "set_timeout", prefix + "status", prefix + "reconnect",
                    prefix + "read_event", prefix + "dropped_events", prefix + "set_event_callback",
                    prefix + "set_cancel"};
    }
  }

  /// <summary>A transport's native object: made by its open function, freed by its
  /// close function when the handle is released. It roots the event callback the
  /// transport's thread calls until that close has returned (the close stops the
  /// thread), so the callback outlives every native call of it, even when the
  /// transport is only collected.</summary>
  internal sealed class NativeHandle : DeviceHandle {
    // (Only managed code calls it; it declares the convention all the same, as every
    // delegate of the binding does.)
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate int OpenFn(out IntPtr opened);
    readonly Action<IntPtr> close;
    GCHandle callbackRoot;
    internal NativeHandle(Action<IntPtr> close) : base(true) { this.close = close; }
    // The native object is the handle's as soon as it exists, whatever interrupts.
    internal int Open(OpenFn open, Func<IntPtr, IntPtr> device) {
      int result = 0;
      IntPtr opened = IntPtr.Zero;
      System.Runtime.CompilerServices.RuntimeHelpers.PrepareConstrainedRegions();
      try {} finally {
        result = open(out opened);
        SetHandle(opened);
      }
      if (opened != IntPtr.Zero) Device = device(opened);
      return result;
    }
    /// <summary>Keeps callback alive until the native object is closed (once); set is
    /// the function that sets (and, at the process's exit, clears) it.</summary>
    internal void Root(EventCallback callback, SetCallbackFn set) {
      if (callbackRoot.IsAllocated) return;
      callbackRoot = GCHandle.Alloc(callback);
      clear = set;
      lock (withCallbacks) {
        withCallbacks.RemoveAll(w => { NativeHandle h; return !w.TryGetTarget(out h) || h.IsClosed; });
        withCallbacks.Add(new WeakReference<NativeHandle>(this));
        if (!exitHooked) AppDomain.CurrentDomain.ProcessExit += StopEventThreads;
        exitHooked = true;
      }
    }
    SetCallbackFn clear;

    // A transport's event thread belongs to the runtime once it has called a handler, and
    // the runtime waits for such threads at exit: the transports not disposed are told to
    // stop theirs first, so a program that never disposes one still ends.
    static readonly List<WeakReference<NativeHandle>> withCallbacks = new List<WeakReference<NativeHandle>>();
    static bool exitHooked;
    static void StopEventThreads(object sender, EventArgs e) {
      var live = new List<NativeHandle>();
      lock (withCallbacks)
        foreach (var w in withCallbacks) {
          NativeHandle h;
          if (w.TryGetTarget(out h)) live.Add(h);
        }
      foreach (var h in live) {
        try {
          h.Use(p => h.clear(p, null, IntPtr.Zero));
        } catch (ObjectDisposedException) {  // closed meanwhile: its thread is stopped
        }
      }
    }
    protected override bool ReleaseHandle() {
      close(handle);
      if (callbackRoot.IsAllocated) callbackRoot.Free();
      return true;
    }
  }

  // What the native event thread calls: one per transport, for its whole life. It holds
  // the transport weakly, so a transport nobody holds is collected (and its handle's
  // finalizer closes it) even with handlers set.
  sealed class EventSink {
    readonly WeakReference<Transport> owner;
    internal readonly EventCallback Callback;
    [ThreadStatic] internal static Transport Delivering;
    internal EventSink(Transport transport) {
      owner = new WeakReference<Transport>(transport);
      Callback = Deliver;
    }
    void Deliver(IntPtr context, ref Event e) {
      Transport transport;
      if (owner.TryGetTarget(out transport)) transport.Deliver(ToEvent(e));
      GC.KeepAlive(this);  // and so Callback, until the call returns to native code
    }
  }

  Common common;
  NativeHandle handle;
  readonly string kind;
  EventSink sink;

  internal Transport(string kind) { this.kind = kind; }

  /// <summary>The derived class's opened handle and its library's common functions.</summary>
  internal void Opened(NativeHandle opened, Common functions) {
    handle = opened;
    common = functions;
  }

  /// <summary>Raises what `hresult` means for this transport (nothing for S_OK).</summary>
  internal abstract void Throw(string operation, int hresult);

  /// <summary>What every transport raises: the SDK's own results, an OpenSession the
  /// camera refused, and else a TransportException with the transport's `name` for
  /// it.</summary>
  internal static void Raise(string operation, int hresult, Func<uint, string> name) {
    uint result = unchecked((uint)hresult);
    switch ((ResultCode)result) {
      case ResultCode.Ok: return;
      case ResultCode.InvalidArgument: throw new InvalidArgumentException(operation, result);
      case ResultCode.OutOfMemory: throw new CamsdkOutOfMemoryException(operation, result);
    }
    if ((result & 0xFFFF0000) == 0xA0000000) throw new CameraRefusedException(operation, result);
    throw new TransportException(operation, result, name(result));
  }

  /// <summary>Closes the connection once no call runs through it. Safe to call again
  /// and from several threads at once.</summary>
  public void Dispose() {
    Dispose(true);
    GC.SuppressFinalize(this);
  }

  /// <summary>Closes the native transport (disposing: from Dispose). A transport that
  /// is only collected is closed by its handle's own finalizer.</summary>
  protected virtual void Dispose(bool disposing) {
    if (disposing && handle != null) handle.Dispose();
  }

  /// <summary>The transport's handle (ObjectDisposedException once disposed).</summary>
  public DeviceHandle Handle {
    get {
      if (handle == null || handle.IsClosed) throw new ObjectDisposedException(kind);
      return handle;
    }
  }

  internal T Use<T>(Func<IntPtr, T> use) { return Handle.Use(use); }

  /// <summary>Asks the transport's operations to give up their waits at once (raised:
  /// its prefix's _set_cancel) or lets them run again. A download's cancellation uses it,
  /// so that a request the camera stalls ends then, not at the transport's timeout.</summary>
  internal void GiveUp(bool raised) { Use(h => common.setCancel(h, raised ? 1 : 0)); }

  /// <summary>The time one operation may take (0: the transport's default).</summary>
  public void SetTimeout(uint operationTimeoutMs) {
    Throw(common.Name("set_timeout"), Use(h => common.setTimeout(h, operationTimeoutMs)));
  }

  /// <summary>0 (S_OK) while the connection is in sync, else the result that broke it.</summary>
  public uint Status { get { return unchecked((uint)Use(h => common.status(h))); } }

  /// <summary>Connects to the same camera again: a new session, the event queue emptied.</summary>
  public void Reconnect() { Throw(common.Name("reconnect"), Use(h => common.reconnect(h))); }

  /// <summary>The oldest queued event, waiting up to timeoutMs for one; null when none
  /// came.</summary>
  public CameraEventArgs ReadEvent(uint timeoutMs = 0) {
    Event e = default(Event);
    int hresult = Use(h => common.readEvent(h, out e, timeoutMs));
    if (hresult == (int)ResultCode.False) return null;
    Throw(common.Name("read_event"), hresult);
    return ToEvent(e);
  }

  /// <summary>Events dropped because the queue was full, since the connection opened.</summary>
  public uint DroppedEvents { get { return Use(h => common.droppedEvents(h)); } }

  internal static CameraEventArgs ToEvent(Event e) {
    var parameters = new uint[Math.Min(e.numParams, 3u)];
    if (e.@params != null) Array.Copy(e.@params, parameters, Math.Min(parameters.Length, e.@params.Length));
    return new CameraEventArgs(e.code, e.transactionId, parameters);
  }

  EventHandler<CameraEventArgs> received;
  EventHandler<HandlerFailedEventArgs> handlerFailed;
  readonly object handlers = new object();   // received and handlerFailed
  readonly object nativeState = new object();  // whether the native callback is set
  bool callbackSet;  // under nativeState

  /// <summary>Events without polling: raised with each event the camera sends, on a
  /// thread of the transport's own, one at a time and in order, from the first handler
  /// added until the last is removed (which waits for a handler under way, unless it is
  /// removed from a handler). Handlers may use this transport and the sessions on it. An
  /// exception a handler throws cannot cross into the native side: it goes to
  /// <see cref="HandlerFailed"/>, or, with no handler there, is thrown on a thread-pool
  /// thread as an unhandled exception (as .NET's own timers do); the events go
  /// on.</summary>
  public event EventHandler<CameraEventArgs> EventReceived {
    add {
      lock (handlers) received += value;
      Reconcile();
    }
    remove {
      lock (handlers) received -= value;
      Reconcile();
    }
  }

  /// <summary>What an <see cref="EventReceived"/> handler threw (on the transport's
  /// thread).</summary>
  public event EventHandler<HandlerFailedEventArgs> HandlerFailed {
    add { lock (handlers) handlerFailed += value; }
    remove { lock (handlers) handlerFailed -= value; }
  }

  void Deliver(CameraEventArgs e) {
    EventHandler<CameraEventArgs> now;
    lock (handlers) now = received;
    if (now == null) return;
    Transport outer = EventSink.Delivering;
    EventSink.Delivering = this;
    try {
      now(this, e);
    } catch (Exception failure) {  // nothing may unwind into the transport's thread
      EventHandler<HandlerFailedEventArgs> told;
      lock (handlers) told = handlerFailed;
      if (told != null) {
        try {
          told(this, new HandlerFailedEventArgs(failure, e));
          return;
        } catch (Exception again) {
          failure = again;
        }
      }
      var thrown = ExceptionDispatchInfo.Capture(failure);
      ThreadPool.QueueUserWorkItem(state => thrown.Throw());
    } finally {
      EventSink.Delivering = outer;
    }
  }

  // Sets or clears the native callback until it matches whether handlers are set. The
  // native clear waits for a callback under way, so a handler (on the transport's thread)
  // never waits for this lock: when another thread holds it, that thread looks again
  // after its native call and after letting go, and so sees the handler's change.
  void Reconcile() {
    bool onEventThread = EventSink.Delivering == this;
    while (true) {
      if (onEventThread) {
        if (!Monitor.TryEnter(nativeState)) {
          if (Volatile.Read(ref holderRechecks)) return;
          Thread.Yield();
          continue;
        }
      } else {
        Monitor.Enter(nativeState);
      }
      try {
        Volatile.Write(ref holderRechecks, true);
        while (true) {
          bool wanted;
          lock (handlers) wanted = received != null;
          if (wanted == callbackSet) break;
          if (!wanted && handle.IsClosed) {  // closing stopped the transport's thread
            callbackSet = false;
            break;
          }
          if (sink == null) {
            sink = new EventSink(this);
            handle.Root(sink.Callback, common.setEventCallback);
          }
          EventCallback callback = wanted ? sink.Callback : null;
          Throw(common.Name("set_event_callback"),
                Use(h => common.setEventCallback(h, callback, IntPtr.Zero)));
          callbackSet = wanted;
        }
      } finally {
        Volatile.Write(ref holderRechecks, false);
        Monitor.Exit(nativeState);
      }
      bool stillWanted;
      lock (handlers) stillWanted = received != null;
      if (Volatile.Read(ref callbackSet) == stillWanted) return;
    }
  }
  bool holderRechecks;
}

}  // namespace Camsdk
