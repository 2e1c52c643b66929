// The records of camsdk.h as P/Invoke structures, and how the libraries are loaded.
//
// Every structure has the size and member offsets that the C compiler gives the header's
// record of the same name; the suite checks them against the numbers the build's C
// compiler wrote into camsdk_layout.json. Nothing here is public: the binding's users see
// the records of Records.cs and the classes that own the native objects.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.ConstrainedExecution;
using System.Runtime.InteropServices;

[assembly: InternalsVisibleTo("camsdk_dotnet_tests")]

namespace Camsdk.Native {

/// <summary>The session record (natural alignment). Lives in unmanaged memory owned by a
/// CameraSession, so the SDK can write its bookkeeping members.</summary>
[StructLayout(LayoutKind.Sequential)]
internal struct CamSession {
  public IntPtr device;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public byte[] hostReserved;
  public IntPtr shortCommand;
  public IntPtr shortResponse;
  public IntPtr longCommand;
  public IntPtr longResponse;
  public uint shortCommandSize;
  public uint shortResponseSize;
  public uint lastCommandLength;
  public uint lastResponseLength;
  public uint longPairInUse;
  public uint exchangeStarted;
  public uint longCommandSize;
  public uint longResponseSize;
}

/// <summary>One tagged entry as the SDK reads and writes it (natural alignment).</summary>
[StructLayout(LayoutKind.Sequential)]
internal struct TagEntry {
  public ushort tag;
  public ushort type;
  public uint count;
  public IntPtr value;
}

[StructLayout(LayoutKind.Sequential, Pack = 1)]
internal struct TagEntryList {
  public uint count;
  public IntPtr entries;
}

[StructLayout(LayoutKind.Sequential)]
internal struct FileInfoRecord {
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] typeTag;
  public uint value32;
  public ulong value64;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)] public byte[] name;
}

[StructLayout(LayoutKind.Sequential)]
internal struct MovieInfoRecord {
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] typeTag;
  public uint value32;
  public ulong value64;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)] public byte[] name;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)] public byte[] secondText;
}

/// <summary>Loads a library by its path and finds its functions (dlopen, LoadLibrary).</summary>
internal static class Libraries {
  public static readonly bool Windows = Environment.OSVersion.Platform == PlatformID.Win32NT;

  /// <summary>The directory the libraries are loaded from: the one given, else
  /// $CAMSDK_LIBRARY_DIR, else the directory of this assembly.</summary>
  public static string FindDirectory(string given) {
    return given ?? Environment.GetEnvironmentVariable("CAMSDK_LIBRARY_DIR") ??
           System.IO.Path.GetDirectoryName(typeof(Libraries).Assembly.Location);
  }

  /// <summary>NEXAL_SnapCommand.dll on Windows, libNEXAL_SnapCommand.so elsewhere.</summary>
  public static string FileName(string library) {
    return Windows ? library + ".dll" : "lib" + library + ".so";
  }

  [DllImport("libdl.so.2")] static extern IntPtr dlopen(string path, int flags);
  [DllImport("libdl.so.2")] static extern IntPtr dlsym(IntPtr handle, string symbol);
  [DllImport("libdl.so.2")] static extern IntPtr dlerror();
  [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
  static extern IntPtr LoadLibraryW(string path);
  [DllImport("kernel32", CharSet = CharSet.Ansi)]
  static extern IntPtr GetProcAddress(IntPtr module, string name);

  static readonly System.Collections.Generic.Dictionary<string, IntPtr> loaded =
      new System.Collections.Generic.Dictionary<string, IntPtr>();

  /// <summary>The library at path, loaded once per process.</summary>
  public static IntPtr Load(string path) {
    lock (loaded) {
      IntPtr handle;
      if (loaded.TryGetValue(path, out handle)) return handle;
      handle = Windows ? LoadLibraryW(path) : dlopen(path, 2 /* RTLD_NOW */);
      if (handle == IntPtr.Zero) {
        string why = Windows ? "error " + Marshal.GetLastWin32Error()
                             : Marshal.PtrToStringAnsi(dlerror());
        throw new DllNotFoundException("cannot load " + path + ": " + why);
      }
      loaded[path] = handle;
      return handle;
    }
  }

  /// <summary>The function name of a loaded library, as a delegate of type T.</summary>
  public static T Function<T>(IntPtr library, string name) where T : class {
    IntPtr address = Windows ? GetProcAddress(library, name) : dlsym(library, name);
    if (address == IntPtr.Zero) throw new EntryPointNotFoundException(name);
    return (T)(object)Marshal.GetDelegateForFunctionPointer(address, typeof(T));
  }

  [DllImport("libc.so.6", EntryPoint = "free")] static extern void LibcFree(IntPtr block);
  [DllImport("ole32.dll", EntryPoint = "CoTaskMemFree")]
  static extern void CoTaskMemFree(IntPtr block);

  /// <summary>The SDK's free function: CoTaskMemFree on Windows, the C library's free
  /// elsewhere.</summary>
  public static void TaskFree(IntPtr block) {
    if (Windows) CoTaskMemFree(block); else LibcFree(block);
  }
}

/// <summary>A block of unmanaged memory, zeroed, freed when disposed or finalized.</summary>
internal sealed class UnmanagedBlock : SafeHandle {
  /// <summary>size bytes, at least one.</summary>
  public UnmanagedBlock(long size) : base(IntPtr.Zero, true) {
    if (size < 0 || size > int.MaxValue) throw new ArgumentOutOfRangeException("size");
    int bytes = (int)Math.Max(size, 1);
    RuntimeHelpers.PrepareConstrainedRegions();
    try {} finally { SetHandle(Marshal.AllocHGlobal(bytes)); }
    Marshal.Copy(new byte[bytes], 0, handle, bytes);
    Size = bytes;
  }
  public int Size { get; private set; }
  /// <summary>The block's address; valid while the owner keeps the block alive.</summary>
  public IntPtr Address { get { return handle; } }
  public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
  [ReliabilityContract(Consistency.WillNotCorruptState, Cer.Success)]
  protected override bool ReleaseHandle() {
    Marshal.FreeHGlobal(handle);
    return true;
  }
}

/// <summary>Checked sizes of arrays of records: a size the binding cannot allocate in one
/// block is refused with ArgumentOutOfRangeException, never wrapped.</summary>
internal static class Sizes {
  public static long Of(string argument, long count, int recordSize) {
    if (count < 0) throw new ArgumentOutOfRangeException(argument, count, "below 0");
    try {
      long bytes = checked(Math.Max(count, 1) * recordSize);
      if (bytes <= int.MaxValue) return bytes;
    } catch (OverflowException) {
    }
    throw new ArgumentOutOfRangeException(argument, count,
        string.Format("{0} records of {1} bytes do not fit one block of 2 GiB", count,
                      recordSize));
  }
}

}  // namespace Camsdk.Native
