// What a CameraSession puts into CamSession.device, and how a provider's native object
// outlives every call through it.
using System;
using System.Runtime.InteropServices;

namespace Camsdk {

/// <summary>A native object behind a SafeHandle whose uses hold it open.</summary>
public abstract class NativeHandle : SafeHandle {
  /// <summary>A handle that owns (ownsHandle) or only borrows its native object.</summary>
  protected NativeHandle(bool ownsHandle) : base(IntPtr.Zero, ownsHandle) {}

  /// <summary>True when no native object is held.</summary>
  public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

  /// <summary>Runs use with the native object, held open until it returns
  /// (ObjectDisposedException once the handle is closed).</summary>
  public T Use<T>(Func<IntPtr, T> use) {
    bool added = false;
    try {
      DangerousAddRef(ref added);
      return use(handle);
    } finally {
      if (added) DangerousRelease();
    }
  }
}

/// <summary>A device provider's native object (the simulated camera, a transport) behind
/// a <see cref="SafeHandle"/>. A <see cref="CameraSession"/> holds a reference on it for
/// the length of each call, so disposing the provider while another thread is inside a
/// call through it frees the native object only when that call has returned; later calls
/// throw <see cref="ObjectDisposedException"/>.</summary>
public abstract class DeviceHandle : NativeHandle {
  /// <summary>A handle that owns (ownsHandle) or only borrows its native object.</summary>
  protected DeviceHandle(bool ownsHandle) : base(ownsHandle) {}

  /// <summary>The address to put into CamSession.device: an object with the escape
  /// interface's layout, valid while the handle is open.</summary>
  public IntPtr Device { get; protected set; }
}

/// <summary>What a <see cref="CameraSession"/> talks to: the simulated camera
/// (<see cref="SimCamera"/>), the PTP/IP transport (<see cref="PtpIpTransport"/>), or a
/// device the host owns (<see cref="ExternalDevice"/>).</summary>
public interface IDevice {
  /// <summary>The provider's handle (ObjectDisposedException once disposed).</summary>
  DeviceHandle Handle { get; }
}

/// <summary>A device the host owns and keeps alive: an object with the escape interface's
/// layout (on Windows the camera's IWiaItemExtras). The binding never frees it.</summary>
public sealed class ExternalDevice : IDevice {
  sealed class Borrowed : DeviceHandle {
    public Borrowed(IntPtr device) : base(false) {
      SetHandle(device);
      Device = device;
    }
    protected override bool ReleaseHandle() { return true; }
  }

  readonly Borrowed handle;

  /// <summary>The device at address (ArgumentException for a null address).</summary>
  public ExternalDevice(IntPtr address) {
    if (address == IntPtr.Zero) throw new ArgumentException("a null device", "address");
    handle = new Borrowed(address);
  }

  /// <summary>A handle that borrows the host's object.</summary>
  public DeviceHandle Handle { get { return handle; } }
}

}  // namespace Camsdk
