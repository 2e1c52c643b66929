"""An independent multicast DNS peer for the discovery tests: python3-zeroconf (Debian's
package, written by others), run with Debian's own interpreter inside the test's network
namespace.

  zeroconf_peer.py announce SERVICES.json   announces each service of the file, prints
                                            "announced" and then, line by line from
                                            standard input, "withdraw NAME" (its
                                            goodbye; prints "withdrawn NAME") or "quit"
  zeroconf_peer.py browse SECONDS           browses _ptp._tcp for SECONDS and prints each
                                            service found as one JSON line

A service: {"name": ..., "port": ..., "addresses": ["127.0.0.1", "::1"],
"txt": {"key": "value"}, "host": "camera-1.local."}.
"""
import json
import socket
import sys
import time

from zeroconf import IPVersion, ServiceBrowser, ServiceInfo, Zeroconf

TYPE = "_ptp._tcp.local."


def info_of(service):
    return ServiceInfo(
        TYPE,
        f"{service['name']}.{TYPE}",
        port=service["port"],
        properties=service.get("txt", {}),
        server=service["host"],
        parsed_addresses=service["addresses"],
    )


def announce(path):
    with open(path, encoding="utf-8") as f:
        services = json.load(f)
    # One responder a camera, as on a real network: a camera that is withdrawn says
    # goodbye and is gone, its responder closed.
    cameras = {}
    for s in services:
        zc = Zeroconf(interfaces=["127.0.0.1"], ip_version=IPVersion.V4Only)
        zc.register_service(info_of(s), allow_name_change=False)
        cameras[s["name"]] = zc
    print("announced", flush=True)
    for line in sys.stdin:
        command, _, name = line.strip().partition(" ")
        if command == "withdraw" and name in cameras:
            zc = cameras.pop(name)
            zc.unregister_all_services()
            zc.close()
            print("withdrawn", name, flush=True)
        elif command == "quit":
            break
    for zc in cameras.values():
        zc.close()


def browse(seconds):
    zc = Zeroconf(interfaces=["127.0.0.1"], ip_version=IPVersion.V4Only)
    found = {}

    class Listener:
        def add_service(self, zc, type_, name):
            found[name] = None

        def update_service(self, zc, type_, name):
            found[name] = None

        def remove_service(self, zc, type_, name):
            pass

    ServiceBrowser(zc, TYPE, Listener())
    end = time.monotonic() + seconds
    printed = set()
    while time.monotonic() < end:
        for name in list(found):
            if name in printed:
                continue
            info = zc.get_service_info(TYPE, name, timeout=500)
            if info is None or not info.addresses:
                continue
            printed.add(name)
            print(json.dumps({
                "name": name[: -len(TYPE) - 1],
                "host": info.server,
                "port": info.port,
                "addresses": info.parsed_addresses(IPVersion.All),
                "txt": {k.decode(): (v or b"").decode() for k, v in info.properties.items()},
            }, ensure_ascii=False), flush=True)
        time.sleep(0.05)
    zc.close()


if __name__ == "__main__":
    if sys.argv[1] == "announce":
        announce(sys.argv[2])
    elif sys.argv[1] == "browse":
        browse(float(sys.argv[2]))
    else:
        sys.exit("usage: zeroconf_peer.py announce SERVICES.json | browse SECONDS")
