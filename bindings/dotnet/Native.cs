// The records of the C headers as P/Invoke structures, and how the libraries are loaded.
//
// Every structure has the size and member offsets that the C compiler gives the header's
// record of the same name (camsdk.h's here, camptp.h's here and beside the classes that
// use them, the transports' beside theirs); loading a library checks them against the
// numbers the build's C compiler wrote into camsdk_layout.json (Layout below). Nothing here is public: the binding's users see
// the records of Records.cs and the classes that own the native objects.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.ConstrainedExecution;
using System.Runtime.InteropServices;

[assembly: InternalsVisibleTo("camsdk_dotnet_tests")]
[assembly: InternalsVisibleTo("camsdk_dll_versions")]
[assembly: InternalsVisibleTo("ListingCost")]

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

/// <summary>camptp's CamPtpDeviceInfo: one task-memory block, its arrays and texts
/// pointing into it.</summary>
[StructLayout(LayoutKind.Sequential)]
internal struct CamPtpDeviceInfo {
  public ushort standardVersion, vendorExtensionVersion;
  public uint vendorExtensionId;
  public IntPtr vendorExtensionDesc;
  public ushort functionalMode, reserved;
  public uint operationCount;
  public IntPtr operations;
  public uint eventCount, propertyCount;
  public IntPtr events, properties;
  public uint captureFormatCount, imageFormatCount;
  public IntPtr captureFormats, imageFormats;
  public IntPtr manufacturer, model, deviceVersion, serialNumber;
}

/// <summary>camptp's CamPtpObjectInfo, its texts in fixed fields.</summary>
[StructLayout(LayoutKind.Sequential)]
internal struct CamPtpObjectInfo {
  public const int TextSize = 768;  // CAMPTP_TEXT_SIZE (the layout check holds it)
  public uint storageId;
  public ushort objectFormat, protectionStatus;
  public uint compressedSize;
  public ushort thumbFormat, associationType;
  public uint thumbCompressedSize, thumbPixWidth, thumbPixHeight, imagePixWidth, imagePixHeight;
  public uint imageBitDepth, parentObject, associationDesc, sequenceNumber;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = TextSize)] public byte[] filename;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = TextSize)] public byte[] captureDate;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = TextSize)] public byte[] modificationDate;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = TextSize)] public byte[] keywords;
}

/// <summary>camptp's CamPtpDownloadOptions (natural alignment: 40 bytes on 64-bit).</summary>
[StructLayout(LayoutKind.Sequential)]
internal struct PtpDownloadOptions {
  public uint size;
  public uint flags;
  public uint chunkSize;
  public uint deadlineMs;
  public IntPtr progress;
  public IntPtr context;
  public IntPtr stop;
}

/// <summary>Loads a library by its path and finds its functions (dlopen, LoadLibrary).</summary>
internal static class Libraries {
  public static readonly bool Windows = Environment.OSVersion.Platform == PlatformID.Win32NT;

  /// <summary>The libraries' ABI version, the part of their version a binding depends
  /// on: Linux names carry it (libNEXAL_SnapCommand.so.0.0, the SONAME).</summary>
  public const string AbiVersion = "0.0";

  /// <summary>The runtime identifier of the native libraries' folder in a NuGet package
  /// (runtimes/&lt;rid&gt;/native).</summary>
  public static string RuntimeId { get { return Windows ? "win-x64" : "linux-x64"; } }

  /// <summary>The directory the libraries are loaded from: the one given, else
  /// $CAMSDK_LIBRARY_DIR, else the first of the assembly's directory,
  /// runtimes/&lt;rid&gt;/native beside it (an application that copied a package's
  /// runtimes), and ../../runtimes/&lt;rid&gt;/native (the assembly in a NuGet package's
  /// lib/&lt;tfm&gt;) that holds the libraries.</summary>
  public static string FindDirectory(string given) {
    string chosen = given ?? Environment.GetEnvironmentVariable("CAMSDK_LIBRARY_DIR");
    if (!string.IsNullOrEmpty(chosen)) return chosen;
    foreach (string candidate in PackageDirectories()) {
      if (System.IO.File.Exists(System.IO.Path.Combine(candidate, FileName("NEXAL_SnapCommand"))))
        return System.IO.Path.GetFullPath(candidate);
    }
    return PackageDirectories()[0];
  }

  // Where the libraries are looked for when no directory is named, in order.
  static string[] PackageDirectories() {
    string here = System.IO.Path.GetDirectoryName(typeof(Libraries).Assembly.Location);
    string native = System.IO.Path.Combine("runtimes", RuntimeId, "native");
    return new[] {here, System.IO.Path.Combine(here, native),
                  System.IO.Path.GetFullPath(System.IO.Path.Combine(here, "..", "..", native))};
  }

  /// <summary>What to do when library path is not there: where the binding looked and
  /// what to set.</summary>
  public static string MissingHint(string path) {
    string file = System.IO.Path.GetFileName(path);
    string set = Environment.GetEnvironmentVariable("CAMSDK_LIBRARY_DIR");
    string where = !string.IsNullOrEmpty(set)
        ? "the directory CAMSDK_LIBRARY_DIR names (" + set + ")"
        : "the directory given, else CAMSDK_LIBRARY_DIR (not set), else beside Camsdk.dll and " +
          "in the NuGet package's runtimes folder: " + string.Join(", ", PackageDirectories());
    return string.Format(
        "{0} is not there. The binding loads its native libraries from {1}. Copy the package's " +
        "runtimes/{2}/native files beside Camsdk.dll (or keep the package's layout), or set " +
        "CAMSDK_LIBRARY_DIR to the folder that holds {0}.", file, where, RuntimeId);
  }

  /// <summary>The file version of a Windows DLL (its VERSIONINFO resource's
  /// VS_FIXEDFILEINFO), null without one.</summary>
  public static Version DllVersion(string path) {
    byte[] data = System.IO.File.ReadAllBytes(path);
    int at = IndexOf(data, System.Text.Encoding.Unicode.GetBytes("VS_VERSION_INFO"), 0);
    at = at < 0 ? -1 : IndexOf(data, BitConverter.GetBytes(0xFEEF04BDu), at);
    if (at < 0 || at + 16 > data.Length) return null;
    uint high = BitConverter.ToUInt32(data, at + 8), low = BitConverter.ToUInt32(data, at + 12);
    return new Version((int)(high >> 16), (int)(high & 0xFFFF), (int)(low >> 16), (int)(low & 0xFFFF));
  }
  static int IndexOf(byte[] data, byte[] part, int from) {
    for (int i = Math.Max(from, 0); i + part.Length <= data.Length; ++i) {
      int j = 0;
      while (j < part.Length && data[i + j] == part[j]) ++j;
      if (j == part.Length) return i;
    }
    return -1;
  }
  /// <summary>Refuses a DLL whose version's first two parts are not the binding's ABI
  /// (Windows names carry no version: the DLL's own resource does).</summary>
  public static void CheckDllVersion(string path) {
    Version version = DllVersion(path);
    if (version == null || version.Major + "." + version.Minor != AbiVersion)
      throw new LibraryMismatchException(System.IO.Path.GetFileName(path), string.Format(
          "{0} has {1}; this binding needs {2}.x.x", path,
          version == null ? "no version" : "version " + version, AbiVersion));
  }

  /// <summary>NEXAL_SnapCommand.dll on Windows, libNEXAL_SnapCommand.so.0.0 elsewhere.</summary>
  public static string FileName(string library) {
    return Windows ? library + ".dll" : "lib" + library + ".so." + AbiVersion;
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

  /// <summary>The library at path, loaded once per process. A directory that holds the
  /// library in another ABI version, or whose layout file differs from this binding's
  /// records, is refused (LibraryMismatchException).</summary>
  public static IntPtr Load(string path) {
    lock (loaded) {
      IntPtr handle;
      if (loaded.TryGetValue(path, out handle)) return handle;
      string directory = System.IO.Path.GetDirectoryName(path);
      if (!Windows && !System.IO.File.Exists(path) && System.IO.Directory.Exists(directory)) {
        string name = System.IO.Path.GetFileName(path);
        string stem = name.Substring(0, name.Length - AbiVersion.Length);  // lib<Name>.so.
        var others = System.IO.Directory.GetFiles(directory, stem + "*");
        if (others.Length > 0)
          throw new LibraryMismatchException(name, string.Format(
              "{0} holds {1}; this binding needs ABI {2}", directory,
              string.Join(", ", Array.ConvertAll(others, System.IO.Path.GetFileName)),
              AbiVersion));
      }
      if (Windows && System.IO.File.Exists(path)) CheckDllVersion(path);
      Layout.CheckDirectory(directory);
      handle = Windows ? LoadLibraryW(path) : dlopen(path, 2 /* RTLD_NOW */);
      if (handle == IntPtr.Zero) {
        string why = Windows ? "error " + Marshal.GetLastWin32Error()
                             : Marshal.PtrToStringAnsi(dlerror());
        throw new DllNotFoundException("cannot load " + path + ": " + why +
                                       (System.IO.File.Exists(path) ? "" : ". " + MissingHint(path)));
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

/// <summary>The records' layout against the layout file beside the libraries
/// (camsdk_layout.json, written by the C compiler of the build that made them).</summary>
internal static class Layout {
  public const string FileName = "camsdk_layout.json";
  /// <summary>Every record the check compares: its C name and its structure here.</summary>
  public static readonly System.Collections.Generic.IReadOnlyDictionary<string, Type> Records =
      new System.Collections.Generic.Dictionary<string, Type> {
    {"CamSession", typeof(CamSession)}, {"CamDataGrp1", typeof(CamDataGrp1)},
    {"CamDataGrp2", typeof(CamDataGrp2)}, {"CamDataGrp4", typeof(CamDataGrp4)},
    {"TagEntryList", typeof(TagEntryList)}, {"CamClockAdj", typeof(CamClockAdj)},
    {"TagEntry", typeof(TagEntry)}, {"FileInfoRecord", typeof(FileInfoRecord)},
    {"MovieInfoRecord", typeof(MovieInfoRecord)},
    {"CamPtpDeviceInfo", typeof(CamPtpDeviceInfo)}, {"CamPtpObjectInfo", typeof(CamPtpObjectInfo)},
    {"CamPtpDownloadOptions", typeof(PtpDownloadOptions)},
    {"CamPtpTetherCounts", typeof(TetherCounts)}, {"CamEvent", typeof(Transport.Event)},
    {"CamPtpIpIdentity", typeof(PtpIpTransport.Identity)},
    {"CamPtpIpCamera", typeof(NetworkCamera.Record)}, {"CamPtpIpTxtEntry", typeof(NetworkCamera.TxtEntry)},
    {"CamUsbDevice", typeof(UsbTransport.Device)}};
  static readonly System.Collections.Generic.HashSet<string> checkedDirectories =
      new System.Collections.Generic.HashSet<string>();

  /// <summary>Every difference between the records and the layout file's text.</summary>
  public static System.Collections.Generic.List<string> Differences(string json) {
    var differences = new System.Collections.Generic.List<string>();
    var seen = new System.Collections.Generic.HashSet<string>();
    var record = new System.Text.RegularExpressions.Regex(
        "\"(\\w+)\":\\s*\\{\"size\":\\s*(\\d+),\\s*\"offsets\":\\s*\\{([^}]*)\\}\\}");
    var member = new System.Text.RegularExpressions.Regex("\"(\\w+)\":\\s*(\\d+)");
    foreach (System.Text.RegularExpressions.Match m in record.Matches(json)) {
      string name = m.Groups[1].Value;
      seen.Add(name);
      Type type;
      if (!Records.TryGetValue(name, out type)) {
        differences.Add(name + ": in C but not declared here");
        continue;
      }
      int size = Marshal.SizeOf(type);
      if (size.ToString() != m.Groups[2].Value)
        differences.Add(string.Format("{0}: {1} bytes here, {2} in C", name, size, m.Groups[2].Value));
      var fields = new System.Collections.Generic.HashSet<string>();
      foreach (var f in type.GetFields(System.Reflection.BindingFlags.Instance |
                                       System.Reflection.BindingFlags.Public |
                                       System.Reflection.BindingFlags.NonPublic))
        fields.Add(f.Name);
      int members = 0;
      foreach (System.Text.RegularExpressions.Match o in member.Matches(m.Groups[3].Value)) {
        ++members;
        string field = o.Groups[1].Value;
        if (!fields.Contains(field)) {
          differences.Add(name + "." + field + ": in C but not declared here");
          continue;
        }
        long offset = (long)Marshal.OffsetOf(type, field);
        if (offset.ToString() != o.Groups[2].Value)
          differences.Add(string.Format("{0}.{1}: offset {2} here, {3} in C", name, field,
                                        offset, o.Groups[2].Value));
      }
      if (members != fields.Count)
        differences.Add(string.Format("{0}: {1} members here, {2} in C", name, fields.Count, members));
    }
    foreach (var name in Records.Keys)
      if (!seen.Contains(name)) differences.Add(name + ": not in the layout file");
    return differences;
  }

  /// <summary>Checks the layout file of directory, once (no file: nothing to check).</summary>
  public static void CheckDirectory(string directory) {
    string path = System.IO.Path.Combine(directory ?? ".", FileName);
    lock (checkedDirectories) {
      if (checkedDirectories.Contains(path) || !System.IO.File.Exists(path)) return;
      var differences = Differences(System.IO.File.ReadAllText(path));
      if (differences.Count > 0)
        throw new LibraryMismatchException(FileName, "the records differ from the C header's (" +
                                           path + "): " + string.Join("; ", differences));
      checkedDirectories.Add(path);
    }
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
