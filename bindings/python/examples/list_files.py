"""Lists the simulated camera's files. The package finds its libraries inside itself (a
wheel carries them); CAMSDK_LIBRARY_DIR, when set, names another directory to load them
from (a build's bin/)."""
import camsdk

with camsdk.SimCamera() as sim, camsdk.Camera(sim) as camera:
    for f in camera.get_movie_file_info().files:
        print(f.type_tag, f.name, f.value64)
