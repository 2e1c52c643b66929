// Lists the simulated camera's files through the C# binding.
//   mono ListFiles.exe   (with CAMSDK_LIBRARY_DIR naming the libraries' directory)
using System;
using Camsdk;

static class ListFiles {
  static void Main() {
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      foreach (CameraFileInfo file in camera.GetMovieFileInfo().Files)
        Console.WriteLine("{0} {1} {2}", file.TypeTag, file.Name, file.Value64);
    }
  }
}
