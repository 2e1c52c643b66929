// The records of camsdk.h as P/Invoke structures, and how the libraries are loaded.
//
// Every structure has the size and member offsets that the C compiler gives the header's
// record of the same name; the suite checks them against the numbers the build's C
// compiler wrote into camsdk_layout.json.
using System;
using System.Runtime.InteropServices;

namespace Camsdk.Native {

/// <summary>The session record (natural alignment). Lives in unmanaged memory owned by a
/// CameraSession, so the SDK can write its bookkeeping members.</summary>
[StructLayout(LayoutKind.Sequential)]
public struct CamSession {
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
public struct TagEntry {
  public ushort tag;
  public ushort type;
  public uint count;
  public IntPtr value;
}

[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct TagEntryList {
  public uint count;
  public IntPtr entries;
}

[StructLayout(LayoutKind.Sequential)]
public struct FileInfoRecord {
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] typeTag;
  public uint value32;
  public ulong value64;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)] public byte[] name;
}

[StructLayout(LayoutKind.Sequential)]
public struct MovieInfoRecord {
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] typeTag;
  public uint value32;
  public ulong value64;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)] public byte[] name;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)] public byte[] secondText;
}

/// <summary>Loads a library by its path and finds its functions (dlopen, LoadLibrary).</summary>
public static class Libraries {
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

}  // namespace Camsdk.Native
