#!/usr/bin/env python3
"""Console benchmark: 100,000 lines written to an 80 x 25 console, each
scrolling the window once it is full, ours against tmux in the same run; and
full repaints of our 80 x 25 console against a target of 2 ms.

What each side does:
  ours   bench/console_bench (built into build/bin): the Qt host offscreen,
         the window system and an 80 x 25 console window; every line is
         written as ? writes it (CR and LF in the standard colour, then
         "line 12345 of the benchmark text" in the say colour at the
         cursor), and each LF on the last row scrolls the window's pixels up
         one line and draws the new line. The desktop is composed once at the
         end, as the running program composes it only when it waits
         (--present-every M also composes after every M lines). The program
         times its own output loop, so the session's start-up is not in it.
         For reference it also writes the lines into a console store without
         a window (no pixels drawn).
  tmux   a detached session of 80 x 25 (its own server on a private socket,
         no configuration file) whose command is
           cat FILE; tmux wait-for -S done
         where FILE holds the same lines ending in CR LF; timed from starting
         the session until `wait-for done` returns and capture-pane shows the
         last line; a session whose command writes nothing is the baseline
         (server, shell and wait-for) and is taken off.
  repaint  ours only: the grid filled with runs of 1 to 8 cells in varying
         colours, then the whole client area invalidated and painted
         (through the window procedure) K times; also with the desktop
         composed after each paint.

Checked: after the output, both screens must show the last line written on
their bottom row (ours from the console's store, tmux from capture-pane).
The figures are medians of the repetitions, the two sides interleaved.
"""

import argparse
import shlex
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

REPAINT_TARGET_MS = 2.0


def line_text(i):
    return "line %d of the benchmark text" % i


def parse_args(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    harness.add_timing_options(parser)
    parser.set_defaults(repetitions=5, warmup=1)
    parser.add_argument("--bin", default=os.path.join(root, "build", "bin"),
                        help="folder holding console_bench (default build/bin)")
    parser.add_argument("--tmux", default=None, help="the tmux program (default: tmux on PATH)")
    parser.add_argument("--lines", type=int, default=100000, help="lines written (default 100000)")
    parser.add_argument("--repaints", type=int, default=2000,
                        help="full repaints timed per run (default 2000)")
    parser.add_argument("--present-every", type=int, default=0, metavar="M",
                        help="ours also composes the desktop after every M lines (default 0: "
                             "only at the end)")
    args = parser.parse_args(argv)
    if args.lines < 26:
        parser.error("--lines must be at least 26, so that the window scrolls")
    if args.repaints < 1 or args.present_every < 0:
        parser.error("--repaints must be positive and --present-every not negative")
    return args


def run_ours(exe, args, dump):
    """One run of console_bench; returns {name: value} of what it printed."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    argv = [exe, "--lines", str(args.lines), "--repaints", str(args.repaints),
            "--present-every", str(args.present_every), "--dump", dump]
    proc = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, check=False)
    if proc.returncode != 0:
        sys.exit("console_bench: ours exited with %d: %s" % (proc.returncode, proc.stderr))
    figures = {}
    for row in proc.stdout.splitlines():
        name, _, value = row.partition(" ")
        figures[name] = value
    with open(dump, encoding="latin-1") as f:
        shown = f.read().splitlines()
    if not shown or shown[-1].rstrip() != line_text(args.lines):
        sys.exit("console_bench: ours does not show the last line at the bottom (got %r)"
                 % (shown[-1] if shown else ""))
    return figures


class Tmux:
    """tmux servers of our own, each session on a private socket of its own:
    a server told to stop may still hold its socket while the next starts."""

    def __init__(self, tmux, folder):
        self.tmux = tmux
        self.folder = folder
        self.sessions = 0
        self.socket = None
        self.env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}

    def argv(self, *words):
        return [self.tmux, "-S", self.socket, "-f", "/dev/null"] + list(words)

    def run(self, *words, capture=False):
        return subprocess.run(self.argv(*words), env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, check=False)

    def kill(self):
        if self.socket is not None:
            self.run("kill-server")

    def last_line(self):
        proc = self.run("capture-pane", "-p", "-t", "kr_bench")
        rows = [r for r in proc.stdout.splitlines() if r.strip()]
        return rows[-1].rstrip() if rows else ""

    def session(self, path, want, timeout=60.0):
        """Seconds from starting a session that cats `path` until it signalled
        the end and its screen shows `want` on its last written row."""
        self.sessions += 1
        self.socket = os.path.join(self.folder, "tmux.%d" % self.sessions)
        # The shell stays after the signal so that the screen can be captured.
        command = "cat %s; %s wait-for -S done; exec sleep 600" % (
            shlex.quote(path), shlex.join(self.argv()))
        start = time.perf_counter()
        started = self.run("new-session", "-d", "-s", "kr_bench", "-x", "80", "-y", "25", command)
        if started.returncode != 0:
            self.kill()
            sys.exit("console_bench: tmux new-session failed: %s" % started.stderr)
        waited = self.run("wait-for", "done")
        if waited.returncode != 0:
            self.kill()
            sys.exit("console_bench: tmux wait-for failed: %s" % waited.stderr)
        got = self.last_line()
        while got != want and time.perf_counter() - start < timeout:
            got = self.last_line()
        elapsed = time.perf_counter() - start
        self.kill()
        self.socket = None
        if got != want:
            sys.exit("console_bench: tmux does not show %r at the bottom (got %r)" % (want, got))
        return elapsed


def main(argv):
    args = parse_args(argv)
    exe = os.path.abspath(os.path.join(args.bin, "console_bench"))
    if not os.access(exe, os.X_OK):
        sys.exit("console_bench: %s not found (build first: scripts/build)" % exe)
    tmux_program = args.tmux or harness.find_tool("tmux", "console_bench")
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})  # the children and tmux's server inherit it

    work = tempfile.mkdtemp(prefix="console_bench.")
    tmux = Tmux(tmux_program, work)
    try:
        lines_file = os.path.join(work, "lines.txt")
        empty_file = os.path.join(work, "empty.txt")
        with open(lines_file, "w", encoding="ascii", newline="") as f:
            for i in range(1, args.lines + 1):
                f.write(line_text(i) + "\r\n")
        open(empty_file, "w").close()
        dump = os.path.join(work, "screen.txt")

        ours, peer, base = [], [], []
        for r in range(args.warmup + args.repetitions):
            # Each round starts with the other side, so neither always follows the same one.
            steps = ["ours", "tmux"] if r % 2 == 0 else ["tmux", "ours"]
            for step in steps:
                if step == "ours":
                    o = run_ours(exe, args, dump)
                else:
                    t = tmux.session(lines_file, line_text(args.lines))
                    b = tmux.session(empty_file, "")
            if r >= args.warmup:
                ours.append(o)
                peer.append(t)
                base.append(b)
    finally:
        tmux.kill()
        shutil.rmtree(work, ignore_errors=True)

    def median(name):
        return statistics.median(float(o[name]) for o in ours)

    ours_s = median("output_seconds")
    tmux_whole = statistics.median(peer)
    tmux_base = statistics.median(base)
    tmux_s = tmux_whole - tmux_base
    if tmux_s <= 0:
        tmux_s = tmux_whole  # the baseline swallowed it: count the whole session
    version = harness.version(tmux.tmux, "-V")
    print("console: %d lines written to an 80 x 25 console, each scrolling it once the "
          "window is full" % args.lines)
    print("peer: %s, detached session of 80 x 25" % version)
    print("results: both screens showed %r on their bottom row, checked every run"
          % line_text(args.lines))
    print("timing: median of %d runs after %d warm-up round(s), ours and tmux interleaved"
          % (args.repetitions, args.warmup))
    print("ours: output loop timed inside the program (cell %s pixels), desktop composed %s"
          % (ours[0]["cell_size"], "at the end" if args.present_every == 0
             else "every %d lines and at the end" % args.present_every))
    print("tmux: session start to last line shown (%s), less a session writing nothing (%s)"
          % (harness.ms(tmux_whole), harness.ms(tmux_base)))
    print()
    store = median("store_lines_per_second")
    rows = [["ours", harness.ms(ours_s), "%.0f" % (args.lines / ours_s)],
            ["tmux", harness.ms(tmux_s), "%.0f" % (args.lines / tmux_s)],
            ["(ours, cell store alone, no window)", harness.ms(args.lines / store),
             "%.0f" % store]]
    print(harness.format_table(["engine", "output", "lines/s"], rows))
    print()
    r = harness.ratio(tmux_s, ours_s)
    print(harness.format_table(["time ratio", "output"], [["tmux / ours", harness.x(r)]]))
    print("(peer time / ours: above 1 means ours is faster)")
    print()
    repaint = median("repaint_ms")
    rows = [
        ["repaint (invalidate + paint)", "%.3f ms" % repaint, "%.0f" % (1e3 / repaint)],
        ["repaint + compose the desktop", "%.3f ms" % median("repaint_present_ms"),
         "%.0f" % (1e3 / median("repaint_present_ms"))],
        ["compose the desktop alone", "%.3f ms" % median("present_ms"), "-"],
    ]
    print("repaint: %d full repaints of the 80 x 25 console per run, %s colour runs"
          % (args.repaints, ours[0]["colour_runs"]))
    print(harness.format_table(["ours", "each", "per second"], rows))
    print()
    targets = [
        ["output faster than tmux", harness.x(harness.ratio(ours_s, tmux_s)), "below 1.00x",
         "met" if ours_s < tmux_s else "NOT met"],
        ["full repaint under %.0f ms" % REPAINT_TARGET_MS, "%.3f ms" % repaint,
         "below %.3f ms" % REPAINT_TARGET_MS, "met" if repaint < REPAINT_TARGET_MS else "NOT met"],
    ]
    print(harness.format_table(["target", "ours", "needs", "result"], targets))
    print("(output: ours time / tmux time, below 1 means ours is faster)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
