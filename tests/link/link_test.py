#!/usr/bin/env python3
"""Linked copies of tamrel: the shipped program holds the overlay name marker
exactly once; tamrel-link writes a copy that runs its own overlay, from the
working directory or from beside the copy, and ignores a command line.

Usage: link_test.py TAMREL TAMREL_LINK KVOASM WORK_DIR"""
import os
import shutil
import subprocess
import sys
import time

MARKER = b".@@$$$@@."


def main():
    tamrel, link, kvoasm, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with open(tamrel, "rb") as f:
        image = f.read()
    check(image.count(MARKER) == 1, "the marker occurs %d times in tamrel" % image.count(MARKER))

    def overlay(name, text):
        src = os.path.join(work, name + ".kvoasm")
        with open(src, "w") as f:
            f.write('  TEXT "%s" OUT NEWLINE\n  end\n' % text)
        subprocess.run([kvoasm, src, "-o", os.path.join(work, name.upper() + ".KVO")], check=True)

    overlay("orders", "orders runs")
    overlay("other", "other runs")
    copy = os.path.join(work, "orders")
    r = subprocess.run([link, "--runtime", tamrel, "orders", copy], capture_output=True, text=True)
    check(r.returncode == 0, "tamrel-link failed: " + r.stderr)
    check(os.access(copy, os.X_OK), "the linked copy is not executable")
    with open(copy, "rb") as f:
        linked = f.read()
    check(len(linked) == len(image), "the copy's size differs")
    at = image.find(MARKER)
    check(linked[:at] == image[:at] and linked[at + 25:] == image[at + 25:],
          "bytes outside the name area changed")
    check(linked[at:at + 7] == b"orders\0", "the name area holds %r" % linked[at:at + 10])

    def run(args, cwd):
        screen = os.path.join(work, "screen.txt")
        if os.path.exists(screen):
            os.remove(screen)
        r = subprocess.run([copy, "--headless", "--screen", screen] + args, cwd=cwd,
                           capture_output=True, text=True)
        text = open(screen).read() if os.path.exists(screen) else ""
        return r.returncode, text, r.stderr

    status, text, err = run([], work)
    check(status == 0 and "orders runs" in text, "linked run: %d %r %s" % (status, text[:40], err))
    status, text, err = run(["OTHER.KVO"], work)
    check(status == 0 and "orders runs" in text and "other runs" not in text,
          "a command line overlay was not ignored: %r" % text[:40])
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    status, text, err = run([], elsewhere)
    check(status == 0 and "orders runs" in text, "the overlay beside the copy: %d %s" % (status, err))

    # Outside headless runs one instance of an executable runs at a time: a
    # second start of the linked copy ends at once, another copy still runs.
    spin_src = os.path.join(work, "spin.kvoasm")
    with open(spin_src, "w") as f:
        f.write("again:\n  INT @again JMP\n  end\n")
    subprocess.run([kvoasm, spin_src, "-o", os.path.join(work, "SPIN.KVO")], check=True)
    spin = os.path.join(work, "spin")
    subprocess.run([link, "--runtime", tamrel, "spin", spin], check=True, capture_output=True)
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    first = subprocess.Popen([spin], cwd=work, env=env, stderr=subprocess.PIPE)
    try:
        lock_dir = os.path.join(env["XDG_RUNTIME_DIR"], "korvel")
        for _ in range(100):
            if os.path.isdir(lock_dir) and os.listdir(lock_dir):
                break
            time.sleep(0.05)
        second = subprocess.run([spin], cwd=work, env=env, capture_output=True, text=True,
                                timeout=20)
        check(second.returncode == 0 and "already running" in second.stderr,
              "a second start ran: %d %s" % (second.returncode, second.stderr))
        other = subprocess.run([copy], cwd=work, env=env, capture_output=True, text=True,
                               timeout=20)
        check(other.returncode == 0, "another executable was kept from running: " + other.stderr)
        check(first.poll() is None, "the first instance ended")
    finally:
        first.kill()
        first.wait()

    r = subprocess.run([tamrel, "--headless"], cwd=work, capture_output=True, text=True)
    check(r.returncode == 255 and "no overlay given" in r.stderr, "the shipped program ran something")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
