// Finds a network camera by its instance name through the C# binding, connects to it and
// takes a picture, as a .NET host would:
//   mono Discover.exe LIBRARY_DIR NAME PORT   (exit 0 when NAME was found at PORT and snapped)
// The discovery tests run it in a network namespace of their own, beside camsim-server
// --advertise NAME.
using System;
using System.Linq;
using Camsdk;

static class Discover {
  static int Main(string[] args) {
    string libraries = args[0], name = args[1];
    ushort port = ushort.Parse(args[2]);
    var found = PtpIpTransport.Discover(5000, c => c.Instance == name, null, false, libraries)
                              .FirstOrDefault(c => c.Instance == name);
    if (found == null) { Console.WriteLine("not found: " + name); return 1; }
    string txt = string.Join(" ", found.Txt.Select(t => System.Text.Encoding.UTF8.GetString(t)));
    Console.WriteLine("found {0} at {1} ({2}; {3})", found.Instance, found.Address, found.Host, txt);
    if (found.Port != port || found.Address != "127.0.0.1:" + port || txt != "txtvers=1 sim=1") return 1;
    using (var transport = new PtpIpTransport(found.Address, 0, libraries))
    using (var camera = new CameraSession(transport, libraries))
      camera.SnapCommand(0x0102);
    // An exception of the host's own, thrown in the callback, comes out of Discover.
    try {
      PtpIpTransport.Discover(5000, c => { throw new InvalidOperationException("mine"); }, null, false, libraries);
      return 1;
    } catch (InvalidOperationException e) when (e.Message == "mine") {}
    Console.WriteLine("snapped");
    return 0;
  }
}
