"""Takes a picture with the simulated camera over PTP/IP on this machine and downloads it
into a directory: connect, capture, wait for ObjectAdded, download, print the path, the
size and the SHA-256. Ctrl-C during the download stops it and leaves no file behind.

    python3 take_picture.py [DIRECTORY]
"""
import hashlib
import sys
import tempfile
from pathlib import Path

import camsdk


def main(directory: Path) -> None:
    directory.mkdir(parents=True, exist_ok=True)
    with camsdk.SimCamera() as sim, sim.listen("127.0.0.1", 0) as server, \
            camsdk.PtpIpTransport(f"127.0.0.1:{server.port}", connect_timeout=5) as transport, \
            camsdk.Camera(transport, long_response_size=1 << 20) as camera:
        camera.initiate_capture()
        for event in camsdk.events(transport, timeout=5):
            if event.code == camsdk.EventCode.OBJECT_ADDED:
                path = camera.download_to_dir(event.params[0], directory, overwrite=True)
                digest = hashlib.sha256(path.read_bytes()).hexdigest()
                print(path, path.stat().st_size, digest)
                return
    sys.exit("no picture was announced")


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path(tempfile.mkdtemp()))
