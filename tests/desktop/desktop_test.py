#!/usr/bin/env python3
"""tamrel in a window on Qt's offscreen platform: a small overlay writes
coloured lines; the run ends with status 0, the console ends with "Normal
Exit", and the desktop's screenshot shows the main window with the colours
and matches the reference picture kept beside this file (pixel for pixel,
with the pinned fonts). KR_UPDATE_SCREENSHOTS=1 writes the reference again.

Usage: desktop_test.py TAMREL KVOASM WORK_DIR"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from support import fresh_folder, read_png, report, run_offscreen  # noqa: E402


def main():
    tamrel, kvoasm, work = (os.path.abspath(a) for a in sys.argv[1:4])
    fresh_folder(work)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    overlay = os.path.join(work, "COLOURS.KVO")
    subprocess.run([kvoasm, os.path.join(HERE, "colours.kvoasm"), "-o", overlay], check=True)
    shot = os.path.join(work, "desktop.png")
    screen = os.path.join(work, "screen.txt")
    r = run_offscreen(tamrel, work, ["--screenshot", shot, "--screen", screen, "COLOURS.KVO"])
    if r is None:
        print("FAIL: the desktop run did not end")
        return 1
    check(r.returncode == 0, "exit status %d: %s" % (r.returncode, r.stderr))
    text = open(screen).read() if os.path.exists(screen) else ""
    lines = [l.rstrip() for l in text.splitlines()]
    check(lines[:2] == ["white on blue", "yellow on red"], "console text %r" % lines[:3])
    check("Normal Exit" in lines, "no end message in %r" % lines)
    if not os.path.exists(shot):
        failures.append("no screenshot written")
    else:
        width, height, rows = read_png(shot)
        check((width, height) == (1024, 768), "screenshot size %dx%d" % (width, height))

        def count(colour):  # below the caption
            return sum(row.count(colour) for row in rows[24:])

        # The caption of the active main window, the desktop around it, and
        # the two coloured lines' backgrounds and texts.
        check(rows[5][width // 4] == (0, 0, 128), "caption pixel %r" % (rows[5][width // 4],))
        check(rows[height - 1][width - 1] == (0, 128, 128),
              "desktop pixel %r" % (rows[height - 1][width - 1],))
        for name, colour, least in (("blue", (0, 0, 128), 13 * 8 * 10),
                                    ("red", (128, 0, 0), 13 * 8 * 10),
                                    ("yellow", (255, 255, 0), 30),
                                    ("white", (255, 255, 255), 1000)):
            check(count(colour) >= least, "%s: %d pixels" % (name, count(colour)))
        reference = os.path.join(HERE, "colours.png")
        if os.environ.get("KR_UPDATE_SCREENSHOTS"):
            shutil.copyfile(shot, reference)
        if not os.path.exists(reference):
            failures.append("no reference picture " + reference)
        else:
            rw, rh, ref = read_png(reference)
            if (rw, rh) != (width, height):
                failures.append("reference size %dx%d" % (rw, rh))
            else:
                differing = sum(1 for y in range(height) for x in range(width)
                                if rows[y][x] != ref[y][x])
                check(differing == 0, "%d pixels differ from the reference (this run: %s)" %
                      (differing, shot))

    # Headless, the same windows on a desktop of 648 by 480 pixels: the
    # screenshot has that size and the same caption and text colours, and
    # the console the same text, without the end message of a desktop run.
    # The font files come through a folder of links and fontconfig's cache
    # of it under the user's cache directory; where none can be made, one by
    # one. Either way, and with the cache made or found, the same pixels.
    cache_home = os.path.join(work, "cache")
    not_a_dir = os.path.join(work, "not-a-dir")
    open(not_a_dir, "w").close()
    shots = []
    for n, home in enumerate((cache_home, cache_home, not_a_dir)):
        hshot = os.path.join(work, "headless%d.png" % n)
        hscreen = os.path.join(work, "headless%d.txt" % n)
        r = subprocess.run([tamrel, "--headless", "--screenshot", hshot, "--screen", hscreen,
                            "COLOURS.KVO"], cwd=work, capture_output=True, text=True,
                           timeout=120, env=dict(os.environ, XDG_CACHE_HOME=home))
        check(r.returncode == 0, "headless exit status %d: %s" % (r.returncode, r.stderr))
        hlines = ([l.rstrip() for l in open(hscreen).read().splitlines()]
                  if os.path.exists(hscreen) else [])
        check(hlines[:2] == ["white on blue", "yellow on red"],
              "headless console text %r" % hlines[:3])
        check("Normal Exit" not in hlines, "a headless run leaves no end message: %r" % hlines)
        if not os.path.exists(hshot):
            failures.append("no headless screenshot written")
            continue
        width, height, rows = read_png(hshot)
        check((width, height) == (648, 480), "headless screenshot size %dx%d" % (width, height))
        check(rows[5][width // 4] == (0, 0, 128),
              "headless caption pixel %r" % (rows[5][width // 4],))
        yellow = sum(row.count((255, 255, 0)) for row in rows[24:])
        check(yellow >= 30, "headless yellow: %d pixels" % yellow)
        shots.append(rows)
    check(len(shots) == 3 and shots[0] == shots[1] == shots[2],
          "the headless screenshots differ with the font cache made, found or not possible")
    # Runs that start together on a fresh cache make the font folder
    # together: every one draws the same pixels.
    together = os.path.join(work, "cache-together")
    runs = []
    for n in range(6):
        tshot = os.path.join(work, "together%d.png" % n)
        runs.append((tshot, subprocess.Popen(
            [tamrel, "--headless", "--screenshot", tshot, "COLOURS.KVO"], cwd=work,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, XDG_CACHE_HOME=together))))
    for tshot, run in runs:
        check(run.wait(timeout=120) == 0, "a run started together failed")
        check(os.path.exists(tshot) and shots and read_png(tshot)[2] == shots[0],
              "a run started together drew other pixels: %s" % tshot)
    fonts = [os.path.join(dp, f) for dp, _, fs in os.walk(os.path.join(cache_home, "korvel"))
             for f in fs]
    check(sum(1 for f in fonts if os.path.islink(f) and f.endswith(".ttf")) == 6 and
          any(".cache-" in f for f in fonts), "the font folder and its cache: %r" % fonts)

    # Screenshots at the script's event lines: before the first key the
    # console shows the first line only, before the second both lines (in
    # the rows below it); the end screenshot is taken as well.
    overlay = os.path.join(work, "STEPS.KVO")
    subprocess.run([kvoasm, os.path.join(HERE, "steps.kvoasm"), "-o", overlay], check=True)
    at1, at2, end = (os.path.join(work, n) for n in ("at1.png", "at2.png", "end.png"))
    r = subprocess.run([tamrel, "--headless", "--script", os.path.join(HERE, "steps.script"),
                        "--screenshot-at", "1", at1, "--screenshot-at", "2", at2,
                        "--screenshot", end, "STEPS.KVO"], cwd=work, capture_output=True,
                       text=True, timeout=120)
    check(r.returncode == 0, "steps exit status %d: %s" % (r.returncode, r.stderr))
    if all(os.path.exists(p) for p in (at1, at2, end)):
        def ink_rows(path):  # rows below the caption with text (black) inside the frame
            w, h, rows = read_png(path)
            return [y for y, row in enumerate(rows) if 24 <= y < h - 2 and (0, 0, 0) in row[8:w - 8]]
        first, second = ink_rows(at1), ink_rows(at2)
        check(first and second and set(first) < set(second) and max(first) < max(second),
              "step screenshots: rows with text %r then %r" % (first[:3], second[:3]))
        check(ink_rows(end) and set(second) <= set(ink_rows(end)), "end screenshot lost text")
    else:
        failures.append("step screenshots missing: %s" % r.stderr)
    r = subprocess.run([tamrel, "--headless", "--screenshot-at", "1", at1, "STEPS.KVO"],
                       cwd=work, capture_output=True, text=True, timeout=120)
    check(r.returncode == 255 and "needs --script" in r.stderr,
          "--screenshot-at without a script: %d %r" % (r.returncode, r.stderr))

    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
