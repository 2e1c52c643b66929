"""Discovery on a network: camptpip_discover (through discover_probe), camsim-server
--advertise and the demo, against python3-zeroconf and a scripted hostile responder. Run
only inside the namespace in_namespace.sh makes, with Debian's /usr/bin/python3:

  in_namespace.sh /usr/bin/python3 network_test.py CASE BUILD_BIN_DIR

CASE: zeroconf | advertise | demo | hostile | capture | bindings | no_network. Every process it starts is stopped
by its PID; every wait is bounded.
"""
import contextlib
import json
import os
import queue
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = sys.argv.pop(2) if len(sys.argv) > 2 else "."
PROBE = os.path.join(BIN, "discover_probe")
SERVER = os.path.join(BIN, "camsim-server")
DEMO = os.path.join(BIN, "camsdk_demo")
PEER = os.path.join(HERE, "zeroconf_peer.py")
SLACK = 1.5  # seconds beyond a browse's time that a loaded machine may take

CAMERAS = [
    {"name": "Kitchen Camera", "port": 15740, "addresses": ["127.0.0.1"],
     "txt": {"model": "K1", "serial": "0001"}, "host": "cam-1.local."},
    {"name": "Kamera Süd – 東京 2", "port": 15741, "addresses": ["127.0.0.2", "::1"],
     "txt": {"a": "b"}, "host": "cam-2.local."},
    {"name": "Third (IPv6 only)", "port": 15742, "addresses": ["::1"],
     "txt": {"x": "y z"}, "host": "cam-3.local."},
]


class Lines:
    """A process whose standard output is read line by line on a thread of its own."""

    def __init__(self, args, **kw):
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, encoding="utf-8", **kw)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def next(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def all(self, timeout):
        out, end = [], time.monotonic() + timeout
        while (line := self.next(max(0.01, end - time.monotonic()))) is not None:
            out.append(line)
        return out

    def send(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@contextlib.contextmanager
def stopped(process):
    """`process` (a Lines), stopped by its PID when the block ends, however it ends."""
    try:
        yield process
    finally:
        process.stop()


@contextlib.contextmanager
def announced(cameras):
    """python3-zeroconf announcing `cameras` (one responder each) while the block runs."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
        json.dump(cameras, f)
    peer = Lines(["/usr/bin/python3", PEER, "announce", f.name])
    try:
        if peer.next(20) != "announced":
            raise AssertionError("python3-zeroconf did not announce")
        yield peer
    finally:
        peer.stop()
        os.unlink(f.name)


def events(lines):
    """A probe's lines: (ms, FOUND|GONE, camera) each, and its last line."""
    out = []
    for line in lines:
        ms, what, rest = line.split(" ", 2)
        if what in ("FOUND", "GONE"):
            out.append((int(ms), what, json.loads(rest)))
    return out


def v6_hex(text):
    return socket.inet_pton(socket.AF_INET6, text).hex()


class Zeroconf(unittest.TestCase):
    """Three cameras announced by python3-zeroconf: found within 1 s, right, and one leaves."""

    def test_found_with_their_fields_and_one_withdrawn(self):
        with announced(CAMERAS) as peer, stopped(Lines([PROBE, "4000"])) as probe:
            found = {}
            while len(found) < 3 and (line := probe.next(5)) is not None:
                for ms, what, camera in events([line]):
                    self.assertEqual(what, "FOUND")
                    self.assertNotIn(camera["instance"], found, "reported twice")
                    self.assertLess(ms, 1000, f"{camera['instance']} found after {ms} ms")
                    found[camera["instance"]] = camera
            for want in CAMERAS:
                got = found.get(want["name"])
                self.assertIsNotNone(got, f"{want['name']} not found: {sorted(found)}")
                self.assertEqual(got["host"], want["host"].rstrip("."))
                self.assertEqual(got["port"], want["port"])
                self.assertEqual(got["ipv4"], [a for a in want["addresses"] if ":" not in a])
                self.assertEqual(got["ipv6"], [v6_hex(a) for a in want["addresses"] if ":" in a])
                self.assertEqual(sorted(got["txt"]), sorted(f"{k}={v}" for k, v in want["txt"].items()))
            peer.send("withdraw Kitchen Camera")
            rest = events(probe.all(4 + SLACK))
            self.assertEqual([(w, c["instance"]) for _, w, c in rest], [("GONE", "Kitchen Camera")], rest)
            probe.stop()
            self.assertEqual(probe.process.returncode, 0)


def start_server(*args):
    server = Lines([SERVER, "--listen", "127.0.0.1:0", *args])
    port = None
    while port is None and (line := server.next(20)) is not None:
        if "listening on" in line:
            port = int(line.rsplit(":", 1)[1])
    if port is None:
        server.stop()
        raise AssertionError("camsim-server did not start")
    return server, port


class Advertise(unittest.TestCase):
    """python3-zeroconf browses what camsim-server --advertise announces; the SDK sees its goodbye."""

    NAME = "Simulated Kamera ü"

    def test_an_empty_name_is_refused(self):
        out = subprocess.run([SERVER, "--listen", "127.0.0.1:0", "--advertise", ""], capture_output=True,
                             text=True, timeout=30)
        self.assertEqual(out.returncode, 1)
        self.assertIn("cannot advertise '': the name must be 1 to 63 bytes", out.stderr)

    def test_zeroconf_finds_it_and_the_sdk_sees_it_leave(self):
        server, port = start_server("--advertise", self.NAME)
        try:
            browser = Lines(["/usr/bin/python3", PEER, "browse", "3"])
            seen = [json.loads(line) for line in browser.all(15)]
            browser.stop()
            self.assertEqual(seen, [{"name": self.NAME, "host": f"camsim-{port}.local.", "port": port,
                                     "addresses": ["127.0.0.1"], "txt": {"txtvers": "1", "sim": "1"}}])
            with stopped(Lines([PROBE, "3000"])) as probe:
                first = events([probe.next(5) or "0 none"])
                self.assertEqual([(w, c["instance"], c["port"]) for _, w, c in first],
                                 [("FOUND", self.NAME, port)])
                server.stop(signal.SIGINT)
                self.assertEqual(server.process.returncode, 0)
                rest = events(probe.all(3 + SLACK))
                self.assertEqual([(w, c["instance"]) for _, w, c in rest], [("GONE", self.NAME)])
        finally:
            server.stop()


class Demo(unittest.TestCase):
    """The demo lists the network cameras and connects to one by its instance name."""

    NAME = "Demo Kamera №1"

    def test_connects_by_name_and_runs_the_ten_operations(self):
        server, port = start_server("--advertise", self.NAME)
        try:
            out = subprocess.run([DEMO, "--device", f"ptpip://{self.NAME}"], capture_output=True,
                                 text=True, encoding="utf-8", timeout=60)
            self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
            self.assertIn(f"found '{self.NAME}' at 127.0.0.1:{port} (DNS-SD)", out.stdout)
            self.assertIn("demo: 10 operations run on the camera", out.stdout)
            calls = [l for l in out.stdout.splitlines() if l.startswith("nxl_") and " -> " in l]
            self.assertEqual(sum(l.endswith(" -> S_OK") for l in calls), 10, out.stdout)
            self.assertTrue(all(l.endswith(" -> S_OK") or l == "nxl_SetCamDataGroupFocus(21 entries) -> E_INVALIDARG"
                                for l in calls), out.stdout)
            missing = subprocess.run([DEMO, "--device", "ptpip://No Such Camera"], capture_output=True,
                                     text=True, encoding="utf-8", timeout=60)
            self.assertEqual(missing.returncode, 3, missing.stdout)
            self.assertIn("no camera 'No Such Camera' on the network", missing.stdout)
        finally:
            server.stop()

    def test_lists_the_network_cameras(self):
        with announced(CAMERAS):
            out = subprocess.run([DEMO, "--list-devices"], capture_output=True, text=True,
                                 encoding="utf-8", timeout=60)
            self.assertEqual(out.returncode, 0, out.stdout)  # no USB camera, but network ones
            self.assertIn("3 network cameras (PTP/IP)", out.stdout)
            for camera in CAMERAS:
                self.assertIn(f"--device 'ptpip://{camera['name']}'", out.stdout)
            self.assertIn("cam-2.local:15741  127.0.0.2 [::1]  txt a=b", out.stdout)


class Bindings(unittest.TestCase):
    """Python's camsdk.discover over the same library finds what camsim-server announces,
    connects to it and sees it leave; C#'s Discover does the same under Mono."""

    NAME = "Binding Kamera ß"

    def test_python(self):
        sys.path.insert(0, os.path.join(HERE, "..", "..", "bindings", "python"))
        os.environ["CAMSDK_LIBRARY_DIR"] = BIN
        import camsdk
        server, port = start_server("--advertise", self.NAME)
        try:
            found = camsdk.discover(5.0, until=lambda c: c.instance == self.NAME, library_dir=BIN)
            self.assertEqual([(c.instance, c.host, c.port, c.ipv4, c.txt) for c in found],
                             [(self.NAME, f"camsim-{port}.local", port, ("127.0.0.1",),
                               (b"txtvers=1", b"sim=1"))])
            with camsdk.PtpIpTransport(found[0].address, library_dir=BIN) as transport:
                camsdk.Camera(transport).snap_command(0x0102)
            start = time.monotonic()
            with self.assertRaises(ZeroDivisionError):  # the callback's own error comes out
                camsdk.discover(5.0, until=lambda c: 1 / 0, library_dir=BIN)
            self.assertLess(time.monotonic() - start, 3, "the error ended the browse")
            gone = []
            threading.Timer(0.5, server.stop, (signal.SIGINT,)).start()
            left = camsdk.discover(3.0, on_gone=gone.append, library_dir=BIN)
            self.assertEqual([c.instance for c in gone], [self.NAME])
            self.assertEqual(left, [])
        finally:
            server.stop()

    def test_csharp(self):
        test = os.path.join(BIN, "..", "bindings", "dotnet", "Discover.exe")
        if not os.path.exists(test):
            self.skipTest("the C# binding is not built here (Mono's mcs)")
        server, port = start_server("--advertise", self.NAME)
        try:
            out = subprocess.run(["mono", test, BIN, self.NAME, str(port)], capture_output=True,
                                 text=True, encoding="utf-8", timeout=60,
                                 env={**os.environ, "MONO_PATH": os.path.dirname(test)})
            self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
            self.assertIn("snapped", out.stdout)
        finally:
            server.stop()


# ---- the scripted hostile responder -------------------------------------------------

def name(*labels, pointer=None):
    out = b"".join(bytes([len(l)]) + l for l in (x.encode() if isinstance(x, str) else x for x in labels))
    return out + (struct.pack(">H", 0xC000 | pointer) if pointer is not None else b"\0")


def header(an, qd=0, ns=0, ar=0, flags=0x8400):
    return struct.pack(">HHHHHH", 0, flags, qd, an, ns, ar)


def record(owner, rtype, data, ttl=120, klass=0x8001):
    return owner + struct.pack(">HHIH", rtype, klass, ttl, len(data)) + data


SERVICE = name("_ptp", "_tcp", "local")


def camera(instance, port=15740, host="cam", address=b"\x7f\x00\x00\x01", ttl=120):
    inst = name(instance, "_ptp", "_tcp", "local")
    target = name(host, "local")
    return (header(4) + record(SERVICE, 12, inst, ttl, 1) +
            record(inst, 33, struct.pack(">HHH", 0, 0, port) + target, ttl) +
            record(inst, 16, b"\x07model=H", ttl) + record(target, 1, address, ttl))


def hostile_answers():
    label64 = "a" * 64
    cut = camera("Cut")
    lying = bytearray(camera("Lying"))
    lying[7] = 9
    return {
        "a compression loop": header(1) + record(name("x", pointer=12 + 2), 1, b"\1\2\3\4"),
        "a pointer to itself": header(1) + record(name(pointer=12), 12, name("y", pointer=12)),
        "a forward pointer": header(1) + record(SERVICE, 12, name("Fwd", pointer=400), 120, 1),
        "a label over 63 bytes": header(1) + record(SERVICE, 12, name(label64, "_ptp", "_tcp", "local"), 120, 1),
        "a name over 255 bytes": header(1) + record(SERVICE, 12, name(*["b" * 63] * 4), 120, 1),
        "counts that lie": bytes(lying),
        "a truncated packet": cut[:-5],
        "an A record of 5 bytes": header(2) + record(SERVICE, 12, name("Five", "_ptp", "_tcp", "local"), 120, 1)
                                  + record(name("cam", "local"), 1, b"\1\2\3\4\5"),
    }


class Responder:
    """A multicast DNS responder on port 5353 that answers each query with `answer(n)`:
    the datagrams to multicast for the n-th query it hears."""

    def __init__(self, answer, unsolicited=None):
        self.answer, self.unsolicited = answer, unsolicited
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        self.sock.bind(("", 5353))
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                             socket.inet_aton("224.0.0.251") + socket.inet_aton("0.0.0.0"))
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
        self.sock.settimeout(0.05)
        self.stopping = False
        self.queries = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        end = time.monotonic() + 30  # bounded whatever the test does
        while not self.stopping and time.monotonic() < end:
            if self.unsolicited:
                for datagram in self.unsolicited():
                    self.sock.sendto(datagram, ("224.0.0.251", 5353))
            try:
                data, source = self.sock.recvfrom(9000)
            except socket.timeout:
                continue
            if len(data) < 12 or data[2] & 0x80 or source[1] == 5353:
                continue  # answers, and other responders' traffic
            self.queries += 1
            for datagram in self.answer(self.queries):
                self.sock.sendto(datagram, ("224.0.0.251", 5353))

    def close(self):
        self.stopping = True
        self.thread.join()
        self.sock.close()


def probe(ms):
    start = time.monotonic()
    out = subprocess.run([PROBE, str(ms)], capture_output=True, text=True, encoding="utf-8",
                         timeout=ms / 1000 + 30)
    return out, time.monotonic() - start


class Hostile(unittest.TestCase):
    """Answers that break the rules are dropped whole; floods are bounded; the call ends by its time."""

    def run_against(self, ms, answer, unsolicited=None):
        responder = Responder(answer, unsolicited)
        try:
            out, took = probe(ms)
        finally:
            responder.close()
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertLess(took, ms / 1000 + SLACK, f"the browse of {ms} ms took {took:.2f} s")
        return events(out.stdout.splitlines()), out.stdout

    def test_malformed_answers_change_nothing(self):
        for what, bad in hostile_answers().items():
            with self.subTest(what):
                got, _ = self.run_against(700, lambda n: [bad, camera("Good"), bad])
                self.assertEqual([(w, c["instance"], c["port"], c["ipv4"], c["txt"]) for _, w, c in got],
                                 [("FOUND", "Good", 15740, ["127.0.0.1"], ["model=H"])])

    def test_a_flood_of_answers_ends_by_its_time(self):
        flood = [camera("Flood")] * 200
        got, _ = self.run_against(1000, lambda n: [], unsolicited=lambda: flood)
        self.assertEqual([c["instance"] for _, w, c in got], ["Flood"])

    def test_a_flood_of_cameras_is_bounded(self):
        many = [camera(f"Camera {i}", host=f"h{i}") for i in range(300)]
        got, _ = self.run_against(1500, lambda n: many if n == 1 else [])
        names = [c["instance"] for _, w, c in got]
        self.assertEqual(len(names), 64)
        self.assertEqual(len(set(names)), 64)

    def test_answers_after_the_browse_are_not_reported(self):
        def late(n):
            time.sleep(0.8)  # the browse of 500 ms has ended
            return [camera("Late")]
        got, _ = self.run_against(500, late)
        self.assertEqual(got, [])


class NoNetwork(unittest.TestCase):
    """Where no multicast route leaves the machine (a namespace of its own, no routes), the
    browse says so at once."""

    def test_no_route_is_no_network(self):
        out = subprocess.run(["unshare", "-n", PROBE, "3000"], capture_output=True, text=True,
                             timeout=30)
        self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
        ms, word, code, name = out.stdout.split()
        self.assertEqual((word, code, name), ("result", "0x800704CF", "CAMPTPIP_E_NO_NETWORK"))
        self.assertLess(int(ms), 1000)


class Capture(unittest.TestCase):
    """Wireshark's mDNS dissector reads the querier's query and camsim-server's answers whole."""

    def test_query_and_answers_decode(self):
        for tool in ("dumpcap", "tshark"):
            if subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode:
                self.skipTest(f"no {tool} (scripts/bootstrap.sh capture installs it)")
        work = tempfile.mkdtemp()
        pcap = os.path.join(work, "mdns.pcapng")
        server, port = start_server("--advertise", "Captured Camera")
        capture = subprocess.Popen(["dumpcap", "-i", "lo", "-f", "udp port 5353", "-w", pcap, "-q"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                if os.path.exists(pcap) and os.path.getsize(pcap) > 0:
                    break
                time.sleep(0.1)
            time.sleep(0.5)
            out, _ = probe(1200)
            self.assertIn("FOUND", out.stdout)
            time.sleep(0.3)
        finally:
            capture.send_signal(signal.SIGINT)
            capture.wait(timeout=10)
            server.stop()
        fields = subprocess.run(
            ["tshark", "-r", pcap, "-T", "fields", "-E", "separator=|", "-e", "frame.protocols",
             "-e", "udp.srcport", "-e", "dns.flags.response", "-e", "dns.qry.name", "-e", "dns.qry.type",
             "-e", "dns.qry.qu", "-e", "dns.srv.port", "-e", "_ws.malformed"],
            capture_output=True, text=True, check=True).stdout.splitlines()
        rows = [line.split("|") for line in fields if line]
        self.assertTrue(rows, "nothing captured")
        for row in rows:
            self.assertIn("mdns", row[0], row)
            self.assertEqual(row[7], "", f"malformed: {row}")
        queries = [r for r in rows if r[2] == "0" and r[1] != "5353"]
        self.assertTrue(any(r[3].split(",")[0] == "_ptp._tcp.local" and r[4].split(",")[0] == "12"
                            and r[5].split(",")[0] == "1" for r in queries), rows)
        self.assertTrue(any(str(port) in r[6].split(",") for r in rows if r[2] == "1"), rows)
        print(f"capture: {len(rows)} mDNS packets, {len(queries)} queries from the SDK, none malformed")


if __name__ == "__main__":
    cases = {"zeroconf": Zeroconf, "advertise": Advertise, "demo": Demo, "hostile": Hostile,
             "capture": Capture, "bindings": Bindings, "no_network": NoNetwork}
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(cases[sys.argv.pop(1)])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
