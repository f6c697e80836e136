#!/usr/bin/env python3
"""Times whole runs of sweep against sweep_baseline (its listing written by
std::cout) side by side, with every value listed and the output to a file, and
prints the ratio and the peak memory of each. Where sweep_bench was built, also
the formatting and per-node figures from it.

    bench/compare.py [--build build/default] [--n 10000000] [--runs 5]

Exits with 1 when the two outputs differ.
"""
import argparse
import json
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
    """Wall time in seconds and peak resident set in bytes of one run."""
    with tempfile.NamedTemporaryFile("r") as peak, open(out_path, "wb") as out:
        timed = os.access(GNU_TIME, os.X_OK)
        command = [GNU_TIME, "-f", "%M", "-o", peak.name, program] if timed else [program]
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
        sys.exit(f"{program} exited with {code}: {err!r}")
    return elapsed, kib * 1024


def whole_runs(args):
    programs = {"sweep": os.path.join(args.build, "sweep")}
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
        lines = sum(1 for _ in open(outputs["sweep"], "rb")) - 6
        same = None
        if "baseline" in outputs:
            same = subprocess.run(["cmp", "-s", outputs["sweep"], outputs["baseline"]]).returncode == 0

    bound = 64 * args.n + 8 * 2**20
    print(f"Whole runs at N = {args.n:,}, {lines:,} values listed, output to a file, "
          f"median of {args.runs}:")
    for name in programs:
        runs = " ".join(f"{t:.2f}" for t in times[name])
        print(f"  {name:9} {statistics.median(times[name]):7.2f} s  (runs: {runs})  "
              f"peak RSS {peaks[name] / 2**20:8.1f} MiB")
    print(f"  bound 64 N + 8 MiB = {bound / 2**20:.1f} MiB; sweep within it: "
          f"{peaks['sweep'] <= bound}")
    if not os.access(GNU_TIME, os.X_OK):
        print(f"  ({GNU_TIME} not found: the peaks include this interpreter's own pages)")
    if same is not None:
        ratio = statistics.median(times["sweep"]) / statistics.median(times["baseline"])
        print(f"  ratio sweep / baseline: {ratio:.3f}; outputs identical: {same}")
        if not same:
            sys.exit("the outputs of sweep and the baseline differ")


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
                        help="only sweep, no baseline and no benchmarks (for a very large N)")
    parser.add_argument("--no-benchmarks", action="store_true", help="whole runs only")
    args = parser.parse_args()
    whole_runs(args)
    if not args.program_only and not args.no_benchmarks:
        benchmarks(args)


if __name__ == "__main__":
    main()
