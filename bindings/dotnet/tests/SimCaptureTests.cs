// The simulated camera's capture behaviours and its in-process events (camsim.h's
// camsim_capture_behaviour and camsim_read_event), as a tethering host's test sets them.
using System.Linq;
using Camsdk;

static partial class BindingTests {
  static void SimCaptureBehaviours() {
    using (var sim = new SimCamera())
    using (var camera = new CameraSession(sim)) {
      sim.CaptureBehaviour(SimCamera.CaptureObjects, 2);
      sim.CaptureBehaviour(SimCamera.CaptureDuplicateAdded, 1);
      camera.SnapCommand(1);
      var events = Enumerable.Range(0, 4).Select(_ => sim.ReadEvent()).ToList();
      Check(events.All(e => e != null), "four events");
      Check(events.Select(e => e.Code).SequenceEqual(new ushort[] {0x4002, 0x4002, 0x4002, 0x400D}),
            "two ObjectAdded, a duplicate, CaptureComplete");
      Check(events.Take(3).Select(e => e.Parameters[0]).SequenceEqual(new uint[] {6, 7, 6}), "their handles");
      Check(sim.ReadEvent() == null, "and nothing more");

      sim.CaptureBehaviour(SimCamera.CaptureCompleteEveryMs, 20);
      var timed = sim.ReadEvent(5000);
      Check(timed != null && timed.Code == 0x400D && timed.TransactionId == 0xFFFFFFFF &&
            timed.Parameters.Count == 0, "the timer's CaptureComplete");
      sim.ClearFaults();
      while (sim.ReadEvent() != null) {}
      Check(sim.ReadEvent(100) == null, "none once cleared");
    }
  }
}
