#!/usr/bin/env python3
"""Times whole runs of progonka against sweep_baseline (its listing written by
std::cout) side by side, with every value listed and the output to a file, and
prints the ratio and the peak memory of each. Where sweep_bench was built, also
the formatting and per-node figures from it.

    bench/compare.py [--build build/default] [--n 10000000] [--runs 5]
    bench/compare.py --figures [--old PROGRAM]   # whole runs against the sequential floor
    bench/compare.py --threads                   # whole-run time against the worker count
    bench/compare.py --cores [--counts 1,2,4,8,15] [--large]  # against the floor, by core count
    bench/compare.py --modes [--counts 1,4] [--large]  # each option's run against the default
    bench/compare.py --every [--runs 5]          # every core count in turn, both problems
    bench/compare.py --each-core [--runs 5]      # one core alone, each in turn

--figures times, side by side with the sequential floor (sweep_bench's
SequentialFloor: the forward pass and the back chain alone, one thread): N = 10^7
listed to a file (and PROGRAM, another build of the program such as the one
before the bounded solve, on the same input); N = 2147483647 to /dev/null; ns a
node at 2*10^9 against 10^7, both to /dev/null; and the peak resident memory of
each run. It takes a few minutes. --threads runs bench/sweep_threads (the program
with its worker count set) at N = --n, listed to a file.

--cores pins the program and the sequential floor to the same first C cores of
this process's (taskset -c) for each count C, and runs them in alternating pairs:
N = --n with every value listed to a file, its bytes held against a run on one
thread, on each of two problems (PROBLEMS: one that lists the same line nearly
every time, one whose values vary), each against the floor of the same problem;
with --large also N = 2147483647 (1,061,100,572 values) to /dev/null on 4 cores.
It prints the median of the pairs' ratios against the goals, and the load
average before and after, since other work on the machine skews them.

At N = 10^7 --cores also prints the least a run on threads can take on any
number of cores, each part measured on one core: a process's start and end as
this script times it (a run at N = 4), the forward pass, which no thread can
share (sweep_bench's ForwardPass), then the back chain (the rest of the floor)
or the listing's bytes written alone to a file by one thread (WriteListing,
WriteListingVaried), whichever is longer, since neither can begin before that
pass ends; against the floor.

--every runs the program on every core count from 1 to the cores allowed, one
after another in each round, on both problems, N = --n listed to a file, and
the floors on one core; it prints the medians against the floor and, for each
count, the median of its rounds' ratios to the smaller count with the least
median, with a 95 % interval of that median; a count is slower where the
interval lies above 1 or the median more than the machine's noise above.
--each-core runs the program on one core alone, each core allowed in turn, on
the first problem, and prints each core's median against the fastest one's.

--modes pins the program to the first C cores for each count C and times the run
of each option line (-q, -t -a, -d 17, --digits=exact) against the run with no
option in alternating pairs: N = --n with every value listed to a file. It
prints the median of the pairs' ratios against the goals and each run's peak
resident set; -q's output must be the default's without its first six lines.
With --large, each option line also at N = 2147483647 to /dev/null on all the
cores allowed, for its peak resident set.

Exits with 1 when two outputs that must be the same differ.
"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# A child's peak resident set counts the pages of the process it was forked
# from, here this interpreter's; GNU time forks the program from a small process.
GNU_TIME = "/usr/bin/time"


def run_once(program, stdin_bytes, out_path):
    """Wall time in seconds and peak resident set in bytes of one run; program is
    a path or a command line."""
    program = [program] if isinstance(program, str) else program
    with tempfile.NamedTemporaryFile("r") as peak, open(out_path, "wb") as out:
        timed = os.access(GNU_TIME, os.X_OK)
        command = [GNU_TIME, "-f", "%M", "-o", peak.name, *program] if timed else program
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=out,
                                stderr=subprocess.PIPE)
        proc.stdin.write(stdin_bytes)
        proc.stdin.close()
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        kib = int(peak.read().split()[-1]) if timed else usage.ru_maxrss
    err = proc.stderr.read()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(program)} exited with {code}: {err!r}")
    return elapsed, kib * 1024


def whole_runs(args):
    programs = {"progonka": os.path.join(args.build, "progonka")}
    if not args.program_only:
        programs["baseline"] = os.path.join(args.build, "bench", "sweep_baseline")
    stdin_bytes = f"{args.n} -1e9 1e9 1 1 0 0.1 0 0 0 1\n".encode()
    times = {name: [] for name in programs}
    peaks = {name: 0 for name in programs}
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        outputs = {name: os.path.join(tmp, name + ".out") for name in programs}
        # A first pass of each is not counted: the host may still have to back
        # freshly freed memory. Then the two alternate, so both see the same machine.
        for i in range(args.runs + 1):
            for name, program in programs.items():
                elapsed, peak = run_once(program, stdin_bytes, outputs[name])
                if i > 0:
                    times[name].append(elapsed)
                    peaks[name] = max(peaks[name], peak)
        # The dialogue and the header take six lines (the first prompt shares one).
        lines = sum(1 for _ in open(outputs["progonka"], "rb")) - 6
        same = None
        if "baseline" in outputs:
            same = subprocess.run(["cmp", "-s", outputs["progonka"], outputs["baseline"]]).returncode == 0

    bound = 32 * 2**20
    print(f"Whole runs at N = {args.n:,}, {lines:,} values listed, output to a file, "
          f"median of {args.runs}:")
    for name in programs:
        runs = " ".join(f"{t:.2f}" for t in times[name])
        print(f"  {name:9} {statistics.median(times[name]):7.2f} s  (runs: {runs})  "
              f"peak RSS {peaks[name] / 2**20:8.1f} MiB")
    print(f"  bound {bound / 2**20:.0f} MiB at every N; progonka within it: "
          f"{peaks['progonka'] <= bound}")
    if not os.access(GNU_TIME, os.X_OK):
        print(f"  ({GNU_TIME} not found: the peaks include this interpreter's own pages)")
    if same is not None:
        ratio = statistics.median(times["progonka"]) / statistics.median(times["baseline"])
        print(f"  ratio progonka / baseline: {ratio:.3f}; outputs identical: {same}")
        if not same:
            sys.exit("the outputs of progonka and the baseline differ")


def cores():
    return len(os.sched_getaffinity(0))


# The problems the whole runs solve: one that lists 20000 nearly every time
# (230 distinct lines at N = 10^7, so every branch of the formatting is
# predicted), and one whose values vary (1.5 million distinct lines at 10^7,
# from 0.16 to 7.5*10^8, nine in ten between 10^4 and 10^6). Each with the name
# of its sequential floor in sweep_bench.
PROBLEMS = {"listed": ("{n} -1e9 1e9 1 1 0 0.1 0 0 0 1\n", "SequentialFloor"),
            "varied": ("{n} -1e9 1e9 1 1 0 0.1 0 0 1 1e-6\n", "SequentialFloorVaried")}


def listed_input(n, problem="listed"):
    return PROBLEMS[problem][0].format(n=n).encode()


def floor_seconds(args, n, runs, pin=(), problem="listed"):
    """Median wall time of the sequential floor at N = n, from sweep_bench."""
    return bench_seconds(args, PROBLEMS[problem][1], n, runs, pin)


def bench_seconds(args, name, n, runs, pin=()):
    """Median wall time of sweep_bench's benchmark name at N = n."""
    bench = os.path.join(args.build, "bench", "sweep_bench")
    if not os.path.exists(bench):
        sys.exit("sweep_bench not built (Google Benchmark not found): no floor to compare with")
    result = subprocess.run(
        [*pin, bench, f"--benchmark_filter=^{name}/{n}(/iterations:1)?$",
         f"--benchmark_repetitions={runs}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True)
    times = [b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[b["time_unit"]]
             for b in json.loads(result.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    if not times:
        sys.exit(f"sweep_bench has no {name} at N = {n}")
    return statistics.median(times)


def timed(program, stdin_bytes, out_path, runs):
    """Median wall time and the largest peak resident set of `runs` runs."""
    times, peak = [], 0
    for _ in range(runs):
        elapsed, rss = run_once(program, stdin_bytes, out_path)
        times.append(elapsed)
        peak = max(peak, rss)
    return statistics.median(times), peak


def figures(args):
    progonka = os.path.join(args.build, "progonka")
    # As the program takes them: one fewer than the cores up to four, two fewer
    # (each thread bound to a core) from five on, at most what the back pass can use.
    n = cores()
    print(f"On {n} cores (the program uses up to {min(n - (2 if n >= 5 else 1), 7)} workers).")
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        out = os.path.join(tmp, "progonka.out")
        run_once(progonka, listed_input(10**7), out)  # the first run is not counted
        floor = floor_seconds(args, 10**7, args.runs)
        t, peak = timed(progonka, listed_input(10**7), out, args.runs)
        print(f"N = 10^7, 9,999,997 values listed to a file, medians of {args.runs}:")
        print(f"  floor {floor:.3f} s, progonka {t:.3f} s: ratio {t / floor:.2f} (target <= 1.5); "
              f"peak RSS {peak / 2**20:.1f} MiB")
        if args.old:
            old_out = os.path.join(tmp, "old.out")
            run_once(args.old, listed_input(10**7), old_out)
            t_old, peak_old = timed(args.old, listed_input(10**7), old_out, args.runs)
            same = subprocess.run(["cmp", "-s", out, old_out]).returncode == 0
            print(f"  {args.old}: {t_old:.3f} s, peak RSS {peak_old / 2**20:.1f} MiB; "
                  f"progonka / it: {t / t_old:.2f}; outputs identical: {same}")
            if not same:
                sys.exit("the outputs differ")

    small, peak_small = timed(progonka, listed_input(10**7), os.devnull, args.runs)
    large, peak_large = timed(progonka, listed_input(2 * 10**9), os.devnull, 1)
    ratio = (large / (2 * 10**9)) / (small / 10**7)
    print("Listed to /dev/null:")
    print(f"  N = 10^7: {small:.3f} s, {small / 10**7 * 1e9:.1f} ns a node, peak RSS "
          f"{peak_small / 2**20:.1f} MiB")
    print(f"  N = 2*10^9: {large:.1f} s, {large / (2 * 10**9) * 1e9:.1f} ns a node, peak RSS "
          f"{peak_large / 2**20:.1f} MiB; ratio of ns a node: {ratio:.2f} (target <= 1.2)")

    largest = b"2147483647 0 1 1 1 0 0.1 0 0 0 1\n"
    t, peak = timed(progonka, largest, os.devnull, 1)
    floor = floor_seconds(args, 2147483647, 1)
    print(f"N = 2147483647, input {largest.decode().strip()!r}, to /dev/null:")
    print(f"  floor {floor:.1f} s, progonka {t:.1f} s: ratio {t / floor:.2f} (target <= 1.3); "
          f"peak RSS {peak / 2**20:.1f} MiB (target <= 32)")


def threads_table(args):
    program = os.path.join(args.build, "bench", "sweep_threads")
    floor = floor_seconds(args, args.n, args.runs) if args.n in (10**7,) else None
    print(f"Whole runs at N = {args.n:,}, every value listed to a file, medians of {args.runs}, "
          f"on {cores()} cores:")
    print("  workers   time s   / one thread" + ("   / floor" if floor else ""))
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        out = os.path.join(tmp, "threads.out")
        reference = os.path.join(tmp, "alone.out")
        alone = None
        for workers in [0, 1, 2, 3, 4, 6, 8, 10, 12, 13, 14, 16]:
            if workers > cores():
                break
            command = [program, str(workers)]
            target = reference if workers == 0 else out
            run_once(command, listed_input(args.n), target)
            t, _ = timed(command, listed_input(args.n), target, args.runs)
            if workers == 0:
                alone = t
            elif subprocess.run(["cmp", "-s", out, reference]).returncode != 0:
                sys.exit(f"{workers} workers wrote other bytes than one thread")
            line = f"  {workers:7}   {t:6.3f}   {t / alone:11.2f}"
            print(line + (f"   {t / floor:7.2f}" if floor else ""))


# What each core count's ratio to the floor is to be at most, on both problems.
GOALS = {1: 1.9, 2: 1.5, 4: 1.25, 8: 1.12, 15: 1.10}
LARGE = (b"2147483647 -10 10 1 1 0 0 0 0 1 1\n", 4, 1.2)  # input, cores, goal


def paired(args, pin, stdin_bytes, out_path, n, runs, problem="listed"):
    """Medians of the program's time, the floor's and their ratio over `runs`
    alternating pairs on the cores of pin, and the program's largest peak."""
    progonka = os.path.join(args.build, "progonka")
    run_once([*pin, progonka], stdin_bytes, out_path)  # not counted
    times, floors, ratios, peak = [], [], [], 0
    for _ in range(runs):
        t, rss = run_once([*pin, progonka], stdin_bytes, out_path)
        f = floor_seconds(args, n, 1, pin, problem)
        times.append(t)
        floors.append(f)
        ratios.append(t / f)
        peak = max(peak, rss)
    return statistics.median(times), statistics.median(floors), statistics.median(ratios), peak


def core_counts(args):
    """The cores this process may use and the counts of --counts among them, after
    a line that names the machine and its load."""
    allowed = sorted(os.sched_getaffinity(0))
    counts = [int(c) for c in args.counts.split(",") if int(c) <= len(allowed)]
    machine = subprocess.run(["sh", "-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                             capture_output=True, text=True).stdout.strip()
    print(f"{machine}, {len(allowed)} cores allowed; load average before: "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return allowed, counts


def pinned(allowed, c):
    return ["taskset", "-c", ",".join(str(cpu) for cpu in allowed[:c])]


def one_thread_outputs(args, tmp):
    """Each problem's bytes from a run on one thread, at N = --n."""
    references = {}
    for problem in PROBLEMS:
        references[problem] = os.path.join(tmp, f"alone-{problem}.out")
        run_once([os.path.join(args.build, "bench", "sweep_threads"), "0"],
                 listed_input(args.n, problem), references[problem])
    return references


def same_bytes(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def cores_table(args):
    allowed, counts = core_counts(args)
    print(f"N = {args.n:,}, every value listed to a file, against the sequential floor of the "
          f"same problem on the same cores, medians of {args.runs} alternating pairs; "
          f"'listed': {listed_input(args.n).decode().strip()!r}, 'varied': "
          f"{listed_input(args.n, 'varied').decode().strip()!r}:")
    print("  cores   problem   run s   floor s   run / floor   goal   peak MiB")
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        out = os.path.join(tmp, "cores.out")
        references = one_thread_outputs(args, tmp)
        for c in counts:
            for problem in PROBLEMS:
                t, f, ratio, peak = paired(args, pinned(allowed, c), listed_input(args.n, problem),
                                           out, args.n, args.runs, problem)
                if not same_bytes(out, references[problem]):
                    sys.exit(f"on {c} cores the program wrote other bytes than one thread "
                             f"({problem})")
                goal = GOALS.get(c)
                met = "" if goal is None else ("  met" if ratio <= goal else "  MISSED")
                print(f"  {c:5}   {problem:7}   {t:5.3f}   {f:7.3f}   {ratio:11.2f}   "
                      f"{goal or '-':>4}{met:7} {peak / 2**20:6.1f}")
        if args.n == 10**7:  # where sweep_bench writes the listings alone
            least_on_threads(args, allowed, tmp)
    if args.large:
        stdin_bytes, c, goal = LARGE
        t, f, ratio, peak = paired(args, pinned(allowed, c), stdin_bytes, os.devnull, 2147483647,
                                   args.large_runs)
        print(f"N = 2147483647, {stdin_bytes.decode().strip()!r} to /dev/null on {c} cores, "
              f"medians of {args.large_runs} pairs: run {t:.1f} s, floor {f:.1f} s, ratio "
              f"{ratio:.2f} (goal {goal}{', met' if ratio <= goal else ', MISSED'}), peak RSS "
              f"{peak / 2**20:.1f} MiB")
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


# The benchmarks that write each problem's listing alone, as the writer does.
WRITES = {"listed": "WriteListing", "varied": "WriteListingVaried"}


def least_on_threads(args, allowed, tmp):
    """The least a run on threads can take at N = 10^7 on any number of cores:
    the forward pass, which nothing can share, then the back chain or the
    listing's bytes written by one thread in their order, whichever takes
    longer, neither of which can begin before that pass ends (the floor holds
    the pass and the chain); and a process's start and end (a run at N = 4).
    On one core, each against the floor."""
    pin = pinned(allowed, 1)
    small = os.path.join(tmp, "small.out")
    start_end = statistics.median(
        run_once([*pin, os.path.join(args.build, "progonka")], b"4 0 1 1 1 0 0 0 0 0 1\n",
                 small)[0] for _ in range(args.runs))
    forward = bench_seconds(args, "ForwardPass", args.n, args.runs, pin)
    print("  the least a run on threads can take, measured on one core: a run's start and end "
          f"{start_end:.3f} s, the forward pass {forward:.3f} s, then the back chain (the floor's "
          "rest) or the listing written alone, whichever is longer:")
    for problem in PROBLEMS:
        write = bench_seconds(args, WRITES[problem], args.n, args.runs, pin)
        floor = floor_seconds(args, args.n, args.runs, pin, problem)
        least = start_end + max(floor, forward + write)
        print(f"  least   {problem:7}   {least:5.3f}   {floor:7.3f}   {least / floor:11.2f}"
              f"   (written alone {write:.3f} s)")


# Where a count's median may exceed the best of the smaller counts' and still
# be taken as no slower: what one minute differs from the next on a shared machine.
NOISE = 0.03


def median_interval(xs, confidence=0.95):
    """A distribution-free interval for the median of xs: the order statistics
    x_(k) and x_(n+1-k), with the largest k for which a median of the values'
    distribution lies outside them with probability at most 1 - confidence
    (each value falls below the median with probability one half)."""
    xs = sorted(xs)
    n = len(xs)
    k = 0
    while k + 1 <= n // 2 and 2 * sum(math.comb(n, j) for j in range(k + 1)) / 2**n <= 1 - confidence:
        k += 1
    return (xs[k - 1], xs[n - k]) if k > 0 else (xs[0], xs[-1])


def every_table(args):
    """Every core count from 1 to the cores allowed, side by side: each round
    runs the program on each count in turn (in reverse every other round, so
    that a drift of the machine's load favours no end) on both problems, and
    the floor of each on one core. Medians; each count against the smaller
    one with the least median, pair by pair."""
    allowed, _ = core_counts(args)
    counts = list(range(1, len(allowed) + 1))
    progonka = os.path.join(args.build, "progonka")
    times = {(c, p): [] for c in counts for p in PROBLEMS}
    floors = {p: [] for p in PROBLEMS}
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        out = os.path.join(tmp, "every.out")
        references = one_thread_outputs(args, tmp)
        for r in range(args.runs + 1):
            for c in (counts if r % 2 == 0 else counts[::-1]):
                for problem in PROBLEMS:
                    t, _ = run_once([*pinned(allowed, c), progonka],
                                    listed_input(args.n, problem), out)
                    if r == 0:  # not counted; the bytes checked once
                        if not same_bytes(out, references[problem]):
                            sys.exit(f"on {c} cores the program wrote other bytes than one "
                                     f"thread ({problem})")
                    else:
                        times[(c, problem)].append(t)
            if r > 0 and args.n == 10**7:  # where sweep_bench has both floors
                for problem in PROBLEMS:
                    floors[problem].append(
                        floor_seconds(args, args.n, 1, pinned(allowed, 1), problem))
    floor = {p: statistics.median(floors[p]) if floors[p] else None for p in PROBLEMS}
    print(f"N = {args.n:,}, every value listed to a file, each core count in turn, medians of "
          f"{args.runs} rounds" + ("; the floors (one core) " + ", ".join(
              f"{p} {floor[p]:.3f} s" for p in PROBLEMS) if floor["listed"] else "") + ":")
    print("  cores" + "".join(f"   {p:>6} s   / floor   / best below (95 %)     "
                              for p in PROBLEMS))
    # Each count against the smaller one with the least median, round by round:
    # the two ran within seconds of each other, so the pair's ratio carries
    # little of the machine's drift. Slower where the interval of the pairs'
    # median lies above 1, or where the median itself is more than NOISE above.
    slower = []
    best = {p: None for p in PROBLEMS}
    for c in counts:
        line = f"  {c:5}"
        for problem in PROBLEMS:
            t = statistics.median(times[(c, problem)])
            f = floor[problem]
            line += f"   {t:8.3f}   " + (f"{t / f:7.2f}" if f else f"{'-':>7}") + "   "
            b = best[problem]
            if b is None:
                line += f"{'-':>24}"
            else:
                ratios = [x / y for x, y in zip(times[(c, problem)], times[(b, problem)])]
                r = statistics.median(ratios)
                low, high = median_interval(ratios)
                line += f"{r:6.3f} of {b:2} ({low:.3f}-{high:.3f})"
                if low > 1 or r > 1 + NOISE:
                    slower.append(f"{c} cores on '{problem}' ({r:.3f} of {b} cores', "
                                  f"{low:.3f}-{high:.3f})")
            if b is None or t < statistics.median(times[(b, problem)]):
                best[problem] = c
        print(line)
    print("  every count at least as fast as each smaller one (no interval above 1, no median "
          f"more than {NOISE:.0%} above): " + ("yes" if not slower else "no: " + "; ".join(slower)))
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


def each_core_table(args):
    """The program on one core alone, each core of those allowed in turn (in
    reverse every other round), on `listed`: medians, each against the fastest
    core's. The same work on every core, so what differs is the core itself
    (on a virtual machine, what shares it), which counts on threads add to."""
    allowed, _ = core_counts(args)
    progonka = os.path.join(args.build, "progonka")
    times = {c: [] for c in allowed}
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        out = os.path.join(tmp, "core.out")
        for r in range(args.runs + 1):
            for c in (allowed if r % 2 == 0 else allowed[::-1]):
                t, _ = run_once(["taskset", "-c", str(c), progonka], listed_input(args.n), out)
                if r > 0:  # the first round not counted
                    times[c].append(t)
    medians = {c: statistics.median(times[c]) for c in allowed}
    fastest = min(medians.values())
    print(f"N = {args.n:,}, 'listed', every value listed to a file, one core alone, each in "
          f"turn, medians of {args.runs} rounds; each against the fastest ({fastest:.3f} s):")
    print("  " + "  ".join(f"{c}: {medians[c] / fastest:.3f}" for c in allowed))
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


# Each option line's run against the run with no option: the goal for the ratio.
# {tmp} is a folder of the benchmark's own.
MODES = {("-q",): 1.02, ("-t", "-a"): 2.5, ("-d", "17"): 2.0, ("--digits=exact",): 2.0,
         ("--plot={tmp}/picture.svg",): 1.10}


def in_folder(options, tmp):
    return tuple(option.format(tmp=tmp) for option in options)


def modes_table(args):
    progonka = os.path.join(args.build, "progonka")
    allowed, counts = core_counts(args)
    print(f"N = {args.n:,}, {listed_input(args.n).decode().strip()!r}, every value listed to a "
          f"file; each option line against the run with no option on the same cores, medians "
          f"of {args.runs} alternating pairs:")
    print("  cores   options                   run s   default s   ratio   goal       peak MiB")
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        plain, out = os.path.join(tmp, "plain.out"), os.path.join(tmp, "mode.out")
        for c in counts:
            pin = ["taskset", "-c", ",".join(str(cpu) for cpu in allowed[:c])]
            for options, goal in MODES.items():
                command = [*pin, progonka, *in_folder(options, tmp)]
                run_once([*pin, progonka], listed_input(args.n), plain)  # not counted
                run_once(command, listed_input(args.n), out)
                times, bases, ratios, peak = [], [], [], 0
                for _ in range(args.runs):
                    base, _ = run_once([*pin, progonka], listed_input(args.n), plain)
                    t, rss = run_once(command, listed_input(args.n), out)
                    times.append(t)
                    bases.append(base)
                    ratios.append(t / base)
                    peak = max(peak, rss)
                if options == ("-q",):
                    with open(plain, "rb") as a, open(out, "rb") as b:
                        if a.read().split(b"\n", 6)[6] != b.read():
                            sys.exit("-q wrote other values than the run with no option")
                ratio = statistics.median(ratios)
                print(f"  {c:5}   {' '.join(in_folder(options, 'DIR')):24}  {statistics.median(times):5.3f}   "
                      f"{statistics.median(bases):9.3f}   {ratio:5.2f}   {goal:4}"
                      f"{'  met   ' if ratio <= goal else '  MISSED'}   {peak / 2**20:6.1f}")
    if args.large:
        largest = b"2147483647 -10 10 1 1 0 0 0 0 1 1\n"
        print(f"N = 2147483647, {largest.decode().strip()!r} to /dev/null on {len(allowed)} "
              f"cores, one run each:")
        with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
            for options in [(), *MODES]:
                t, peak = run_once([progonka, *in_folder(options, tmp)], largest, os.devnull)
                print(f"  {' '.join(in_folder(options, 'DIR')) or '(none)':24}  {t:6.1f} s   peak RSS "
                      f"{peak / 2**20:5.1f} MiB (bound 32)")
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


def benchmarks(args):
    bench = os.path.join(args.build, "bench", "sweep_bench")
    if not os.path.exists(bench):
        print("sweep_bench not built (Google Benchmark not found): no formatting figures")
        return
    result = subprocess.run(
        [bench, "--benchmark_filter=^(Format|SolveListed<NullOutput>/100*$)",
         f"--benchmark_repetitions={args.runs}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"], check=True, capture_output=True, text=True)
    medians = {b["run_name"]: b for b in json.loads(result.stdout)["benchmarks"]
               if b.get("aggregate_name") == "median"}
    writer, ostream, to_chars = (medians[n]["per_value"] * 1e9
                                 for n in ("FormatWriter", "FormatOstream", "FormatToChars6"))
    print(f"Formatting {10**7 - 3:,} listed values into a sink that drops them, median of "
          f"{args.runs}:")
    print(f"  writer {writer:.1f} ns, std::to_chars(general, 6) {to_chars:.1f} ns, "
          f"std::ostream {ostream:.1f} ns a value")
    print(f"  ratio writer / ostream: {writer / ostream:.3f}; to_chars / ostream: "
          f"{to_chars / ostream:.3f}")
    small, large = (medians[f"SolveListed<NullOutput>/{n}"]["per_node"] * 1e9
                    for n in (100000, 10000000))
    print(f"A whole solve on one thread, listing to a sink that drops it: {small:.1f} ns a node "
          f"at N = 10^5, {large:.1f} at 10^7; ratio {large / small:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--n", type=int, default=10_000_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--tmp", default=None, help="where the outputs go (default: $TMPDIR)")
    parser.add_argument("--program-only", action="store_true",
                        help="only progonka, no baseline and no benchmarks (for a very large N)")
    parser.add_argument("--no-benchmarks", action="store_true", help="whole runs only")
    parser.add_argument("--figures", action="store_true",
                        help="whole runs against the sequential floor, up to N = 2147483647")
    parser.add_argument("--old", help="with --figures: another build to time at N = 10^7")
    parser.add_argument("--threads", action="store_true",
                        help="whole-run time against the number of worker threads")
    parser.add_argument("--cores", action="store_true",
                        help="whole runs against the floor pinned to the same cores, by core count")
    parser.add_argument("--every", action="store_true",
                        help="every core count in turn, both problems: none slower than fewer")
    parser.add_argument("--each-core", action="store_true",
                        help="one core alone, each in turn: how much the cores differ")
    parser.add_argument("--modes", action="store_true",
                        help="each option line's run against the default, by core count")
    parser.add_argument("--counts", default=None,
                        help="with --cores (default 1,2,4,8,15) or --modes (default 1,4): "
                             "the core counts")
    parser.add_argument("--large", action="store_true",
                        help="with --cores: also N = 2147483647 on 4 cores; with --modes: each "
                             "option line at N = 2147483647 for its peak memory")
    parser.add_argument("--large-runs", type=int, default=3)
    args = parser.parse_args()
    if args.counts is None:
        args.counts = "1,4" if args.modes else "1,2,4,8,15"
    if args.modes:
        modes_table(args)
        return
    if args.each_core:
        each_core_table(args)
        return
    if args.every:
        every_table(args)
        return
    if args.cores:
        cores_table(args)
        return
    if args.figures:
        figures(args)
        return
    if args.threads:
        threads_table(args)
        return
    whole_runs(args)
    if not args.program_only and not args.no_benchmarks:
        benchmarks(args)


if __name__ == "__main__":
    main()
