"""What serialising a Camera's calls costs: a snap command through the Camera (its lock,
the simulated camera held open for the call) against the same C function called on the
same session with nothing around it, in the same process. Prints both per call and the
ratio; asserts nothing.

    CAMSDK_LIBRARY_DIR=build/native/bin python3 bindings/python/bench/lock_cost.py [ROUNDS]
"""
from __future__ import annotations

import ctypes

import camsdk
from timing import per_call


def main() -> None:
    with camsdk.SimCamera() as sim:
        camera = camsdk.Camera(sim)
        camera.snap_command(1)  # loads the library
        function = camera._function("nxl_SnapCommand")
        session = ctypes.byref(camera.session)
        camera.session.device = sim.device
        value = ctypes.byref(ctypes.c_uint16(1))
        bare = per_call(lambda: function(session, value))

        def guards():
            with camera._lock:
                sim._enter()
                sim._leave()

        guarded = per_call(lambda: camera.snap_command(1))
        lock = per_call(guards)
    print(f"nxl_SnapCommand through ctypes alone: {bare * 1e9:8.0f} ns a call")
    print(f"camera.snap_command:                  {guarded * 1e9:8.0f} ns a call "
          f"({guarded / bare:.2f} x)")
    print(f"the lock and the device's hold alone: {lock * 1e9:8.0f} ns a call "
          f"({lock / guarded:.1%} of the call)")


if __name__ == "__main__":
    main()
