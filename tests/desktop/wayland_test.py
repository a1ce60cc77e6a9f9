#!/usr/bin/env python3
"""tamrel on Wayland: a headless weston on a socket of its own (in a private
runtime directory) serves the desktop, and `tamrel --platform wayland` runs
the overlay of wayland/ with its input script to its end: status 0, the
console's lines as in wayland/expected.screen. Skipped (status 77) when weston or Qt's Wayland platform plugin is not
installed.

Usage: wayland_test.py TAMREL KVOASM WORK_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland")
SKIP = 77
SOCKET = "kr-wayland-test"
sys.path.insert(0, os.path.dirname(HERE))
from support import fresh_folder, plugin_installed, report, tidy  # noqa: E402


def main():
    tamrel, kvoasm, work = (os.path.abspath(a) for a in sys.argv[1:4])
    weston = shutil.which("weston")
    if weston is None or not plugin_installed("libqwayland*.so"):
        print("skipped: weston or the Qt Wayland plugin is not installed")
        return SKIP
    fresh_folder(work)
    subprocess.run([kvoasm, os.path.join(HERE, "main.kvoasm"), "-o",
                    os.path.join(work, "MAIN.KVO")], check=True)
    # The compositor's socket and the run's instance lock live in a runtime
    # directory of this test's own; short, as socket paths must be.
    runtime = tempfile.mkdtemp(prefix="kr-wl-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    env.pop("QT_QPA_PLATFORM", None)
    # The kiosk shell and no input method: weston starts no clients of its
    # own, so nothing outlives it.
    config = os.path.join(work, "weston.ini")
    with open(config, "w") as f:
        f.write("[core]\nshell=kiosk-shell.so\n\n[input-method]\npath=\n")
    compositor = subprocess.Popen(
        [weston, "--config=" + config, "--backend=headless-backend.so", "--socket=" + SOCKET,
         "--width=1024", "--height=768", "--idle-time=0"],
        env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "weston.log"), "w"))
    failures = []
    try:
        socket = os.path.join(runtime, SOCKET)
        deadline = time.monotonic() + 20
        while not os.path.exists(socket) and compositor.poll() is None and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(socket):
            print("FAIL: weston did not open its socket (see %s)" %
                  os.path.join(work, "weston.log"))
            return 1
        env["WAYLAND_DISPLAY"] = SOCKET
        # A sanitizer build reports what the Wayland libraries keep until
        # exit; those stacks are passed over (whole stacks, to see them).
        env["LSAN_OPTIONS"] = ":".join(filter(None, [
            os.environ.get("LSAN_OPTIONS"), "fast_unwind_on_malloc=0",
            "suppressions=" + os.path.join(os.path.dirname(HERE), "wayland.lsan.supp")]))
        screen = os.path.join(work, "screen.txt")
        try:
            r = subprocess.run([tamrel, "--platform", "wayland", "--script",
                                os.path.join(HERE, "input.script"), "--screen", screen,
                                "MAIN.KVO"],
                               cwd=work, env=env, capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            print("FAIL: the run on Wayland did not end")
            return 1
        if r.returncode != 0:
            failures.append("exit status %d: %s" % (r.returncode, r.stderr))
        got = tidy(open(screen).read()) if os.path.exists(screen) else []
        want = tidy(open(os.path.join(HERE, "expected.screen")).read())
        if got != want:
            failures.append("screen:\n  got  %r\n  want %r" % (got, want))
    finally:
        compositor.terminate()
        try:
            compositor.wait(timeout=10)
        except subprocess.TimeoutExpired:
            compositor.kill()
            compositor.wait()
        shutil.rmtree(runtime, ignore_errors=True)
    return report(failures, "ok wayland")


if __name__ == "__main__":
    sys.exit(main())
