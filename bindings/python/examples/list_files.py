import camsdk  # lists the simulated camera's files; CAMSDK_LIBRARY_DIR names the libraries

with camsdk.SimCamera() as sim:
    for f in camsdk.Camera(sim).get_movie_file_info().files:
        print(f.type_tag.decode(), f.name.decode(), f.value64)
