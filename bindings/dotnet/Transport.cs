// What every transport's class does alike, over the C functions every transport has
// (its prefix's _set_timeout, _status, _reconnect, _read_event, _dropped_events,
// _set_event_callback): the timeout, the state, reconnecting, and the camera's events,
// read or raised on the transport's own thread.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using Camsdk.Native;

namespace Camsdk {

/// <summary>A transport: a road to a camera whose device a CameraSession uses. Its
/// operations time out, its connection is in sync or broken (Status), and the camera's
/// events are read (ReadEvent) or raised (EventReceived).</summary>
public abstract class Transport : IDevice, IDisposable {
  /// <summary>CAM_TRANSPORT_E_PROTOCOL: the camera broke the protocol (broken).</summary>
  public const uint E_PROTOCOL = 0x8007003A;
  /// <summary>CAM_TRANSPORT_E_CLOSED: the camera closed the connection or went away
  /// (broken).</summary>
  public const uint E_CLOSED = 0x800704CA;
  /// <summary>CAM_TRANSPORT_E_TIMEOUT: no answer within the timeout (broken).</summary>
  public const uint E_TIMEOUT = 0x800705B4;
  /// <summary>CAM_TRANSPORT_E_INSUFFICIENT_BUFFER: the data-in phase did not fit the
  /// response buffer (in sync).</summary>
  public const uint E_INSUFFICIENT_BUFFER = 0x8007007A;

  [StructLayout(LayoutKind.Sequential)]
  internal struct Event {
    public ushort code, reserved;
    public uint transactionId, numParams, param0, param1, param2;
  }

  [UnmanagedFunctionPointer(CallingConvention.Cdecl)] internal delegate int TimeoutFn(IntPtr t, uint ms);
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
    internal Common(IntPtr lib, string prefix) {
      this.prefix = prefix;
      setTimeout = Libraries.Function<TimeoutFn>(lib, prefix + "set_timeout");
      status = Libraries.Function<StatusFn>(lib, prefix + "status");
      reconnect = Libraries.Function<StatusFn>(lib, prefix + "reconnect");
      readEvent = Libraries.Function<ReadEventFn>(lib, prefix + "read_event");
      droppedEvents = Libraries.Function<CountFn>(lib, prefix + "dropped_events");
      setEventCallback = Libraries.Function<SetCallbackFn>(lib, prefix + "set_event_callback");
    }
    internal string Name(string function) { return prefix + function; }
    internal static string[] Names(string prefix) {
      return new[] {prefix + "set_timeout", prefix + "status", prefix + "reconnect",
                    prefix + "read_event", prefix + "dropped_events", prefix + "set_event_callback"};
    }
  }

  /// <summary>A transport's native object: made by its open function, freed by its
  /// close function when the handle is released.</summary>
  internal sealed class NativeHandle : DeviceHandle {
    internal delegate int OpenFn(out IntPtr opened);
    readonly Action<IntPtr> close;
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
    protected override bool ReleaseHandle() {
      close(handle);
      return true;
    }
  }

  Common common;
  DeviceHandle handle;
  readonly string kind;

  internal Transport(string kind) { this.kind = kind; }

  /// <summary>The derived class's opened handle and its library's common functions.</summary>
  internal void Opened(DeviceHandle opened, Common functions) {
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
    if (result == Results.S_OK) return;
    if (result == Results.E_INVALIDARG) throw new InvalidArgumentException(operation, result);
    if (result == Results.E_OUTOFMEMORY) throw new CamsdkOutOfMemoryException(operation, result);
    if ((result & 0xFFFF0000) == 0xA0000000) throw new CameraRefusedException(operation, result);
    throw new TransportException(operation, result, name(result));
  }

  /// <summary>Closes the connection once no call runs through it. Safe to call again
  /// and from several threads at once.</summary>
  public void Dispose() {
    if (handle != null) handle.Dispose();
  }

  /// <summary>The transport's handle (ObjectDisposedException once disposed).</summary>
  public DeviceHandle Handle {
    get {
      if (handle == null || handle.IsClosed) throw new ObjectDisposedException(kind);
      return handle;
    }
  }

  internal T Use<T>(Func<IntPtr, T> use) { return Handle.Use(use); }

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
  public PtpIpEvent ReadEvent(uint timeoutMs = 0) {
    Event e = default(Event);
    int hresult = Use(h => common.readEvent(h, out e, timeoutMs));
    if (hresult == (int)Results.S_FALSE) return null;
    Throw(common.Name("read_event"), hresult);
    return ToEvent(e);
  }

  /// <summary>Events dropped because the queue was full, since the connection opened.</summary>
  public uint DroppedEvents { get { return Use(h => common.droppedEvents(h)); } }

  internal static PtpIpEvent ToEvent(Event e) {
    var all = new[] {e.param0, e.param1, e.param2};
    var parameters = new uint[Math.Min(e.numParams, 3u)];
    Array.Copy(all, parameters, parameters.Length);
    return new PtpIpEvent(e.code, e.transactionId, parameters);
  }

  // The delegates handed to C: kept alive as long as the transport, since one that was
  // replaced may still be running on the transport's thread.
  readonly List<EventCallback> callbacks = new List<EventCallback>();
  EventHandler<PtpIpEvent> received;

  /// <summary>Events without polling: raised with each event the camera sends, on a
  /// thread of the transport's own, one at a time and in order, from the first handler
  /// added until the last is removed (which waits for a handler under way). Handlers may
  /// use this transport and the sessions on it. An exception a handler throws cannot
  /// cross into the native side: it is dropped, and the events go on.</summary>
  public event EventHandler<PtpIpEvent> EventReceived {
    add {
      lock (callbacks) {
        bool first = received == null;
        received += value;
        if (first) SetCallback(Deliver);
      }
    }
    remove {
      lock (callbacks) {
        received -= value;
        if (received == null) SetCallback(null);
      }
    }
  }

  void Deliver(IntPtr context, ref Event e) {
    EventHandler<PtpIpEvent> handlers = received;
    if (handlers == null) return;
    try {
      handlers(this, ToEvent(e));
    } catch (Exception) {
      // Nothing may unwind into the transport's thread.
    }
  }

  void SetCallback(EventCallback callback) {
    if (callback != null) callbacks.Add(callback);
    Throw(common.Name("set_event_callback"),
          Use(h => common.setEventCallback(h, callback, IntPtr.Zero)));
  }
}

}  // namespace Camsdk
