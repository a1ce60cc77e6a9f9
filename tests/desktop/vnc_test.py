#!/usr/bin/env python3
"""tamrel served over VNC: `tamrel --platform vnc:...` runs the overlay of
vnc/ on a port of its own; a minimal RFB client (protocol 3.3, no
authentication) connects, checks the desktop size the server announces,
asks for a frame and presses Enter, which the waiting program reads (13)
before it ends with status 0. Skipped (status 77) without Qt's VNC platform
plugin.

Usage: vnc_test.py TAMREL KVOASM WORK_DIR"""
import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vnc")
SKIP = 77
ENTER = 0xFF0D  # the X keysym of Return
sys.path.insert(0, os.path.dirname(HERE))
from support import fresh_folder, plugin_installed, report, tidy  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        part = conn.recv(n - len(data))
        if not part:
            raise ConnectionError("the server closed the connection")
        data += part
    return data


def main():
    tamrel, kvoasm, work = (os.path.abspath(a) for a in sys.argv[1:4])
    if not plugin_installed("libqvnc.so"):
        print("skipped: Qt's VNC platform plugin is not installed")
        return SKIP
    fresh_folder(work)
    subprocess.run([kvoasm, os.path.join(HERE, "main.kvoasm"), "-o",
                    os.path.join(work, "MAIN.KVO")], check=True)
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env["XDG_RUNTIME_DIR"] = os.path.join(work, "run")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    # A sanitizer build reports what the VNC plugin keeps until exit.
    env["LSAN_OPTIONS"] = ":".join(filter(None, [
        os.environ.get("LSAN_OPTIONS"),
        "suppressions=" + os.path.join(os.path.dirname(HERE), "vnc.lsan.supp")]))
    port = free_port()
    screen = os.path.join(work, "screen.txt")
    run = subprocess.Popen([tamrel, "--platform", "vnc:size=800x600:port=%d" % port,
                            "--screen", screen, "MAIN.KVO"], cwd=work, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    failures = []
    try:
        conn = None
        deadline = time.monotonic() + 20
        while conn is None and run.poll() is None and time.monotonic() < deadline:
            try:
                conn = socket.create_connection(("127.0.0.1", port), timeout=10)
            except OSError:
                time.sleep(0.05)
        if conn is None:
            out, err = run.communicate(timeout=10) if run.poll() is not None else ("", "")
            print("FAIL: no VNC server on port %d: %s" % (port, err))
            return 1
        with conn:
            version = read_exactly(conn, 12)
            if not version.startswith(b"RFB 003."):
                failures.append("server greeting %r" % version)
            conn.sendall(b"RFB 003.003\n")
            (security,) = struct.unpack(">I", read_exactly(conn, 4))
            if security != 1:
                failures.append("security type %d, expected 1 (none)" % security)
            conn.sendall(b"\x01")  # ClientInit: shared
            width, height = struct.unpack(">HH", read_exactly(conn, 4))
            read_exactly(conn, 16)  # the pixel format
            (name_length,) = struct.unpack(">I", read_exactly(conn, 4))
            read_exactly(conn, name_length)
            if (width, height) != (800, 600):
                failures.append("desktop %dx%d, expected 800x600" % (width, height))
            # A FramebufferUpdateRequest of the whole desktop, then Enter down
            # and up every half second until the program has read one and
            # ended (a key sent before its window is up finds no one).
            conn.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
            status = None
            deadline = time.monotonic() + 60
            while status is None and time.monotonic() < deadline:
                try:
                    for down in (1, 0):
                        conn.sendall(struct.pack(">BBHI", 4, down, 0, ENTER))
                except OSError:
                    pass  # the program ended and its server with it
                try:
                    status = run.wait(timeout=0.5)
                except subprocess.TimeoutExpired:
                    pass
            if status is None:
                failures.append("the run did not end after the keys")
                run.kill()
                status = run.wait()
        err = run.stderr.read()
        if status != 0:
            failures.append("exit status %d: %s" % (status, err))
        if "no password" not in err:
            failures.append("no warning that the VNC desktop is open to all: %r" % err)
        lines = tidy(open(screen).read()) if os.path.exists(screen) else []
        if lines[:2] != ["waiting for a key", "13"]:
            failures.append("screen %r" % lines[:3])
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()
    return report(failures, "ok vnc")


if __name__ == "__main__":
    sys.exit(main())
