#!/usr/bin/env python3
"""CENTER's drawing form in a window on Qt's offscreen platform: the run ends
with status 0, the cells show only what was written ("[]": CENTER gives empty
text) and the screenshot shows the yellow text centred across the main
window's client area and the green text centred between the left edges of
columns 0 and 20, each on its row, over the blue background.

Usage: centre_test.py TAMREL KVOASM WORK_DIR"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from support import fresh_folder, read_png, report, run_offscreen, tidy  # noqa: E402
BLUE, YELLOW, GREEN = (0, 0, 128), (255, 255, 0), (0, 255, 0)


def extent(rows, colour):
    """(left, top, right, bottom) of the pixels of a colour, inclusive; None if none."""
    xs, ys = [], []
    for y, row in enumerate(rows):
        for x, px in enumerate(row):
            if px == colour:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def main():
    tamrel, kvoasm, work = (os.path.abspath(a) for a in sys.argv[1:4])
    fresh_folder(work)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    subprocess.run([kvoasm, os.path.join(HERE, "centre.kvoasm"), "-o",
                    os.path.join(work, "CENTRE.KVO")], check=True)
    shot = os.path.join(work, "desktop.png")
    screen = os.path.join(work, "screen.txt")
    r = run_offscreen(tamrel, work, ["--screenshot", shot, "--screen", screen, "CENTRE.KVO"])
    if r is None:
        print("FAIL: the desktop run did not end")
        return 1
    check(r.returncode == 0, "exit status %d: %s" % (r.returncode, r.stderr))
    lines = tidy(open(screen).read()) if os.path.exists(screen) else []
    check(lines == ["[]", "Normal Exit"], "console cells %r" % lines)
    if not os.path.exists(shot):
        failures.append("no screenshot written")
    else:
        _, _, rows = read_png(shot)
        client = extent(rows[24:], BLUE)  # below the caption
        yellow = extent(rows, YELLOW)
        green = extent(rows, GREEN)
        check(client is not None and yellow is not None and green is not None,
              "colours missing: client %r yellow %r green %r" % (client, yellow, green))
        if not failures:
            left, right = client[0], client[2]
            char_width = (right - left + 1) // 80
            mid = (yellow[0] + yellow[2]) / 2
            check(abs(mid - (left + right) / 2) <= 2,
                  "yellow text %r is not centred in the client area %d..%d" % (yellow, left, right))
            check(yellow[2] - yellow[0] > 8 * char_width, "yellow text %r is not in a large font"
                  % (yellow,))
            mid = (green[0] + green[2]) / 2
            want = left + 4 + 10 * char_width
            check(abs(mid - want) <= 2, "green text %r is not centred on x %d" % (green, want))
            check(yellow[3] < green[1], "yellow row %r above green row %r" % (yellow, green))
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
