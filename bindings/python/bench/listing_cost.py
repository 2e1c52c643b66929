"""What the file listing costs through the binding: camera.get_movie_file_info() (the
lock, the argument checks, the records decoded into FileInfo and MovieInfo, the raw bytes
copied; a listing whose records are the last one's gives its objects again), and the same
with every record decoded anew, against nxl_GetMovieFileInfo called through ctypes on the same session with its
records made once and nothing decoded, in the same process. Prints both per call and the
ratio; asserts nothing.

    CAMSDK_LIBRARY_DIR=build/native/bin python3 bindings/python/bench/listing_cost.py [ROUNDS]
"""
from __future__ import annotations

import ctypes

import camsdk
from camsdk import _native
from timing import per_call

CAPACITY = 64


def main() -> None:
    with camsdk.SimCamera() as sim, camsdk.Camera(sim) as camera:
        camera.get_movie_file_info()  # loads the library
        function = camera._function("nxl_GetMovieFileInfo")
        session = ctypes.byref(camera.session)
        camera.session.device = sim.device
        files = (_native.FileInfoRecord * CAPACITY)()
        movies = (_native.MovieInfoRecord * CAPACITY)()
        count, data, length = ctypes.c_int32(), ctypes.c_void_p(), ctypes.c_uint32()
        arguments = (0, files, CAPACITY, ctypes.byref(count), movies, ctypes.byref(data),
                     ctypes.byref(length))
        bare = per_call(lambda: function(session, *arguments))
        listed = per_call(lambda: camera.get_movie_file_info(0, CAPACITY))

        def cold():  # every record decoded anew, as for a camera whose files changed
            camera._listing._last = None
            camera.get_movie_file_info(0, CAPACITY)

        decoded = per_call(cold)
    print(f"nxl_GetMovieFileInfo through ctypes alone: {bare * 1e9:8.0f} ns a call")
    print(f"camera.get_movie_file_info:                {listed * 1e9:8.0f} ns a call "
          f"({listed / bare:.2f} x)")
    print(f"the same, every record decoded anew:       {decoded * 1e9:8.0f} ns a call "
          f"({decoded / bare:.2f} x)")


if __name__ == "__main__":
    main()
