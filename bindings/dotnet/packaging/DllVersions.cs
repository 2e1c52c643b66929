// The binding's check of a Windows DLL's version, run here on the NuGet package's
// win-x64 DLLs (the check reads the file; no Windows needed): each is 0.0.0.4 and taken,
// and a copy whose version resource says 1.0 is refused by name.
//   mono camsdk_dll_versions.exe <runtimes/win-x64/native> <work dir>
using System;
using System.IO;
using Camsdk;
using Libraries = Camsdk.Native.Libraries;

static class DllVersions {
  static int Main(string[] args) {
    int failures = 0;
    var dlls = Directory.GetFiles(args[0], "*.dll");
    foreach (string dll in dlls) {
      Version version = Libraries.DllVersion(dll);
      if (version == null || version.ToString() != "0.0.0.4") {
        Console.WriteLine("FAILED: {0} has version {1}", dll, version);
        ++failures;
      }
      Libraries.CheckDllVersion(dll);
    }
    string other = Path.Combine(args[1], "NEXAL_SnapCommand.dll");
    Directory.CreateDirectory(args[1]);
    byte[] data = File.ReadAllBytes(Path.Combine(args[0], "NEXAL_SnapCommand.dll"));
    Version before = null;
    for (int i = 0; i + 16 <= data.Length && before == null; ++i)  // VS_FIXEDFILEINFO
      if (BitConverter.ToUInt32(data, i) == 0xFEEF04BD) {
        BitConverter.GetBytes(0x00010000u).CopyTo(data, i + 8);  // file version 1.0.x.x
        before = new Version(0, 0);
      }
    File.WriteAllBytes(other, data);
    try {
      Libraries.CheckDllVersion(other);
      Console.WriteLine("FAILED: a DLL of version 1.0 was taken");
      ++failures;
    } catch (LibraryMismatchException e) {
      Console.WriteLine("refused: " + e.Message);
    }
    Console.WriteLine("{0} DLLs of version 0.0.0.4 taken; {1} failed", dlls.Length, failures);
    return failures == 0 ? 0 : 1;
  }
}
