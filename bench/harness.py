#!/usr/bin/env python3
"""Times whole processes, ours against peers, in one run.

Every command is started as a process of its own and timed from start to
exit (wall clock). The commands are run in rounds: each round runs every
command once, and each round starts one command later than the previous one,
so that no command always follows the same neighbour and slow phases of the
machine are spread over all of them. Warm-up rounds come first and are
discarded. The figure of a command is the median of its repetitions.

An engine may have a baseline: the same engine running an empty program. Its
start-up and tear-down are then taken off: execution = median - baseline,
and rates are computed from that. The first engine is ours; ratios are
peer / ours, so a ratio above 1 means ours is faster.

Used as a module by the benchmarks of bench/, or alone:

  harness.py [-r N] [-w N] [--cpu N] NAME=COMMAND [NAME=COMMAND ...]
             [--baseline NAME=COMMAND ...]

COMMAND is split like a shell word list (no shell runs it).
Python 3 standard library only.
"""

import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


class CommandFailed(RuntimeError):
    """A timed command exited with a status other than the expected one."""


class Command:
    """One process to time: argv run in cwd; it must exit with `status`."""

    def __init__(self, key, argv, cwd=None, status=0):
        self.key = key
        self.argv = list(argv)
        self.cwd = cwd
        self.status = status


def run_once(command):
    """Runs `command` once with its output discarded; returns seconds."""
    start = time.perf_counter_ns()
    proc = subprocess.run(command.argv, cwd=command.cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter_ns() - start
    if proc.returncode != command.status:
        raise CommandFailed("%s exited with %d (expected %d): %s\n%s" % (
            command.key, proc.returncode, command.status, shlex.join(command.argv),
            proc.stderr.decode(errors="replace")))
    return elapsed / 1e9


def time_commands(commands, repetitions=7, warmup=1, cpu=None):
    """Runs the commands interleaved; returns {key: [seconds, ...]}.

    Round r runs the commands starting at index r (mod the count), so each
    command takes every position in the round equally often over enough rounds.
    With `cpu`, every process runs on that CPU only.
    """
    if repetitions < 1 or warmup < 0:
        raise ValueError("need at least one repetition and no negative warm-up")
    samples = {c.key: [] for c in commands}
    if len(samples) != len(commands):
        raise ValueError("command keys must be unique")
    # Pinning this process pins the children it starts, without a hook in the
    # child that would itself be timed.
    saved = os.sched_getaffinity(0) if cpu is not None else None
    if cpu is not None:
        os.sched_setaffinity(0, {cpu})
    try:
        n = len(commands)
        for r in range(warmup + repetitions):
            for i in range(n):
                command = commands[(r + i) % n]
                seconds = run_once(command)
                if r >= warmup:
                    samples[command.key].append(seconds)
    finally:
        if saved is not None:
            os.sched_setaffinity(0, saved)
    return samples


class Engine:
    """One engine of a comparison: the program to time and, optionally, the
    same engine running an empty program (its start-up baseline)."""

    def __init__(self, name, argv, baseline_argv=None, cwd=None):
        self.name = name
        self.argv = list(argv)
        self.baseline_argv = list(baseline_argv) if baseline_argv else None
        self.cwd = cwd


class Figures:
    """Measured figures of one engine, in seconds."""

    def __init__(self, name, samples, baseline_samples):
        self.name = name
        self.samples = sorted(samples)
        self.median = statistics.median(samples)
        self.baseline_samples = sorted(baseline_samples) if baseline_samples else None
        self.baseline = statistics.median(baseline_samples) if baseline_samples else None

    @property
    def execution(self):
        """median - baseline, or None without a baseline or when not positive."""
        if self.baseline is None:
            return None
        value = self.median - self.baseline
        return value if value > 0 else None

    def spread(self):
        """(min, max) of the program's repetitions."""
        return self.samples[0], self.samples[-1]


def compare(engines, repetitions=7, warmup=1, cpu=None):
    """Times every engine's program and baseline in the same interleaved
    rounds; returns a Figures per engine, in the order given."""
    commands = []
    for e in engines:
        commands.append(Command(e.name, e.argv, e.cwd))
        if e.baseline_argv:
            commands.append(Command(e.name + " (baseline)", e.baseline_argv, e.cwd))
    samples = time_commands(commands, repetitions, warmup, cpu)
    return [Figures(e.name, samples[e.name],
                    samples.get(e.name + " (baseline)")) for e in engines]


def ratio(peer, ours):
    """peer / ours, or None when either figure is missing."""
    if peer is None or ours is None or ours <= 0:
        return None
    return peer / ours


def ms(seconds):
    return "-" if seconds is None else "%.2f ms" % (seconds * 1e3)


def x(value):
    return "-" if value is None else "%.2fx" % value


def format_table(header, rows):
    """Left-aligned first column, the others right-aligned."""
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    lines = []
    for r in [header] + rows:
        cells = [str(r[0]).ljust(widths[0])]
        cells += [str(c).rjust(w) for c, w in zip(r[1:], widths[1:])]
        lines.append("  ".join(cells).rstrip())
    return "\n".join(lines)


def report(figures, work=None, work_unit="ops", baseline_label="baseline",
           execution_label="execution", show_whole=True):
    """The figures of every engine and the ratios of each peer to ours (the
    first). `work` is the number of work units the program performs; with a
    baseline it gives a rate per second of execution time. Without
    `show_whole` only the baseline and what lies above it are shown."""
    header = ["engine"]
    if show_whole:
        header += ["median", "min..max"]
    header += [baseline_label, baseline_label + " min..max", execution_label]
    if work:
        header.append("M%s/s" % work_unit)
    rows = []
    for f in figures:
        row = [f.name]
        if show_whole:
            lo, hi = f.spread()
            row += [ms(f.median), "%.2f..%.2f" % (lo * 1e3, hi * 1e3)]
        b = f.baseline_samples
        row += [ms(f.baseline), "%.2f..%.2f" % (b[0] * 1e3, b[-1] * 1e3) if b else "-",
                ms(f.execution)]
        if work:
            row.append("-" if f.execution is None else "%.2f" % (work / f.execution / 1e6))
        rows.append(row)
    out = [format_table(header, rows)]
    if len(figures) > 1:
        ours = figures[0]
        ratio_rows = []
        for f in figures[1:]:
            row = ["%s / %s" % (f.name, ours.name)]
            if show_whole:
                row.append(x(ratio(f.median, ours.median)))
            ratio_rows.append(row + [x(ratio(f.execution, ours.execution))])
        header = ["time ratio"] + (["whole process"] if show_whole else []) + [execution_label]
        out.append("")
        out.append(format_table(header, ratio_rows))
        out.append("(peer time / ours: above 1 means ours is faster)")
    return "\n".join(out)


def parse_named(text):
    name, sep, command = text.partition("=")
    if not sep or not name or not command.strip():
        raise argparse.ArgumentTypeError("expected NAME=COMMAND, got %r" % text)
    return name, shlex.split(command)


def add_timing_options(parser):
    """The options every benchmark shares."""
    parser.add_argument("-r", "--repetitions", type=int, default=7,
                        help="timed runs of each command (default 7)")
    parser.add_argument("-w", "--warmup", type=int, default=1,
                        help="discarded rounds before them (default 1)")
    parser.add_argument("--cpu", type=int, default=None,
                        help="pin every timed process to this CPU")


def main(argv):
    parser = argparse.ArgumentParser(description="Times whole processes; the first is ours.")
    add_timing_options(parser)
    parser.add_argument("engines", nargs="+", type=parse_named, metavar="NAME=COMMAND")
    parser.add_argument("--baseline", action="append", type=parse_named, default=[],
                        metavar="NAME=COMMAND", help="an empty program of engine NAME")
    args = parser.parse_args(argv)
    baselines = dict(args.baseline)
    names = [n for n, _ in args.engines]
    if len(set(names)) != len(names):
        parser.error("engine names must be unique")
    unknown = set(baselines) - set(names)
    if unknown:
        parser.error("baseline of an unknown engine: %s" % ", ".join(sorted(unknown)))
    engines = [Engine(n, c, baselines.get(n)) for n, c in args.engines]
    try:
        figures = compare(engines, args.repetitions, args.warmup, args.cpu)
    except CommandFailed as e:
        print("harness: %s" % e, file=sys.stderr)
        return 1
    print("%d runs of each command after %d warm-up round(s), interleaved; wall time" %
          (args.repetitions, args.warmup))
    print(report(figures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
