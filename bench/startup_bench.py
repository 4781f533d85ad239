#!/usr/bin/python3
"""Start to office loaded: the real program against a minimal WebKitGTK program.

Each run starts one program in a fresh home on one shared desktop (Xvfb, a
session bus, openbox) and measures from just before the process starts to the
demo engine's logged "loaded" page event; both clocks are the wall clock, in
ms. The two programs take turns, so that drift of the machine hits both. The
ratio of the medians shows what the shell's own machinery (splash page,
window state, single instance, platform layer) adds to a bare web view.

    /usr/bin/python3 bench/startup_bench.py --build build [--runs 10]

A benchmark, not a test: it exits 0 whatever the figures.
"""
import statistics
import sys
import time

import bench_runs  # beside this script, which Python puts first on the import path

TARGET_RATIO = 1.15
harness = bench_runs.harness


def phases(home, started_ms):
    """When the engine started, listened and got the office page's request, in ms after the start."""
    found = {}
    for event in home.events():
        kind = event.get("event")
        if kind == "start":
            found.setdefault("engine", event["t"] - started_ms)
        elif kind == "listening":
            found.setdefault("listening", event["t"] - started_ms)
        elif kind == "request" and event.get("path") == "/":
            found.setdefault("GET /", event["t"] - started_ms)
    return ", ".join(f"{name} +{value:.0f}" for name, value in found.items())


def one_run(start, timeout):
    """(ms from the start to the office page's "loaded" event, the phases before it, None),
    or (None, None, the reason) when the page did not load."""
    with bench_runs.FreshRun() as run:
        started_ms = time.time() * 1000.0
        run.start(start)
        loaded, problem = run.page_event("loaded", timeout, "the office page to load")
        if problem:
            return None, None, problem
        return loaded["t"] - started_ms, phases(run.home, started_ms), None


def main():
    parser = bench_runs.argument_parser(__doc__)
    parser.add_argument("--runs", type=int, default=10, help="measured runs of each program (default 10)")
    parser.add_argument("--warmup", type=int, default=1,
                        help="unmeasured runs of each program first, to fill the page cache (default 1)")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for one office load")
    options = parser.parse_args()
    programs = bench_runs.built_programs(options.build, "minimal_webview")
    if programs is None:
        return 0

    desktop = harness.Desktop()
    contenders = {
        "program": lambda home: harness.Program(desktop, home, program=programs.program),
        "minimal": lambda home: harness.Program(desktop, home, program=programs.stand_in,
                                                arguments=[programs.build]),
    }
    times = {name: [] for name in contenders}
    try:
        for round_number in range(-options.warmup, options.runs):
            for name, start in contenders.items():
                elapsed, steps, problem = one_run(start, options.timeout)
                label = "warm-up" if round_number < 0 else f"run {round_number + 1:2d}"
                if problem:
                    print(f"{label} {name}: failed: {problem}", flush=True)
                    continue
                print(f"{label} {name}: {elapsed:7.1f} ms  ({steps})", flush=True)
                if round_number >= 0:
                    times[name].append(elapsed)
    finally:
        desktop.close()

    print()
    for name, values in times.items():
        if values:
            p90 = bench_runs.percentile(values, 0.9)
            print(f"{name}: median {statistics.median(values):7.1f} ms, p90 {p90:7.1f} ms ({len(values)} runs)")
        else:
            print(f"{name}: no successful run")
    if times["program"] and times["minimal"]:
        ratio = statistics.median(times["program"]) / statistics.median(times["minimal"])
        verdict = "met" if ratio <= TARGET_RATIO else "missed"
        print(f"ratio program/minimal of the medians: {ratio:.3f} (target <= {TARGET_RATIO}: {verdict})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
