#!/usr/bin/env python3
"""tamrel in a window on Qt's offscreen platform, driven by input scripts.

Each directory under cases/ holds main.kvoasm (assembled to MAIN.KVO in a
fresh working directory, as any other NAME.kvoasm beside it to NAME.KVO), input.script (the host input fed whenever the
program waits), expected.screen (the main console's non-blank lines when the
run ends, each run of blanks read as one, none at the ends) and optionally
expected.status (the exit status, 0 by default) and args (the command line
after the options, one argument a line; without the file it is MAIN.KVO).

Usage: desktop_cases.py TAMREL KVOASM WORK_DIR [CASE ...]"""
import os
import subprocess
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases")
sys.path.insert(0, os.path.dirname(HERE))
from support import fresh_folder, run_offscreen, tidy  # noqa: E402


def run_case(tamrel, kvoasm, work, name):
    src = os.path.join(HERE, name)
    cwd = os.path.join(work, name)
    fresh_folder(cwd)
    for source in sorted(os.listdir(src)):
        if source.endswith(".kvoasm"):
            subprocess.run([kvoasm, os.path.join(src, source), "-o",
                            os.path.join(cwd, source[:-len(".kvoasm")].upper() + ".KVO")],
                           check=True)
    args = ["MAIN.KVO"]
    if os.path.exists(os.path.join(src, "args")):
        args = [a for a in open(os.path.join(src, "args")).read().splitlines() if a]
    screen = os.path.join(cwd, "screen.txt")
    r = run_offscreen(tamrel, cwd, ["--script", os.path.join(src, "input.script"),
                                    "--screen", screen] + args)
    if r is None:
        return ["the run did not end"]
    failures = []
    status_file = os.path.join(src, "expected.status")
    want_status = int(open(status_file).read()) if os.path.exists(status_file) else 0
    if r.returncode != want_status:
        failures.append("exit status %d, expected %d: %s" % (r.returncode, want_status, r.stderr))
    got = tidy(open(screen).read()) if os.path.exists(screen) else []
    want = tidy(open(os.path.join(src, "expected.screen")).read())
    if got != want:
        failures.append("screen:\n  got  %r\n  want %r" % (got, want))
    return failures


def main():
    tamrel, kvoasm, work = (os.path.abspath(a) for a in sys.argv[1:4])
    names = sys.argv[4:] or sorted(os.listdir(HERE))
    os.makedirs(work, exist_ok=True)
    bad = 0
    for name in names:
        failures = run_case(tamrel, kvoasm, work, name)
        for f in failures:
            print("FAIL %s: %s" % (name, f))
        bad += 1 if failures else 0
        if not failures:
            print("ok", name)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
