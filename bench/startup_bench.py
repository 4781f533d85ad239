#!/usr/bin/python3
"""Start to office loaded: the real program against a minimal WebKitGTK program.

Each run starts one program in a fresh home on one shared desktop (Xvfb, a
session bus, openbox) and measures from just before the process starts to the
demo engine's logged "loaded" page event; both clocks are the wall clock, in
ms. The two programs take turns, so that drift of the machine hits both. The
ratio of the medians shows what the shell's own machinery (splash page,
window state, single instance, platform layer) adds to a bare web view.

    /usr/bin/python3 bench/startup_bench.py --build /work/build-bench [--runs 10]

A benchmark, not a test: it exits 0 whatever the figures.
"""
import argparse
import importlib.util
import math
import os
import statistics
import subprocess
import sys
import time

TARGET_RATIO = 1.15
HERE = os.path.dirname(os.path.abspath(__file__))


def load_harness():
    path = os.path.join(HERE, "..", "tests", "e2e", "harness.py")
    spec = importlib.util.spec_from_file_location("sorv_e2e_harness", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


harness = load_harness()


class MinimalWebview(harness.Program):
    """One start of bench/minimal_webview; harness.Program starts a program without arguments."""

    def __init__(self, desktop, home, build):
        env = desktop.base_env()
        env.update(home.env())
        self.output_path = os.path.join(home.root, f"minimal-{time.monotonic_ns()}.out")
        self.output = open(self.output_path, "w")
        self.process = subprocess.Popen([os.path.join(build, "bench", "minimal_webview"), build], env=env,
                                        cwd=home.home, stdout=self.output, stderr=subprocess.STDOUT)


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


def one_run(desktop, start, timeout):
    """(ms from the start to the office page's "loaded" event, the phases before it, None),
    or (None, None, the reason) when the page did not load."""
    home = harness.Home()
    program = None
    try:
        started_ms = time.time() * 1000.0
        program = start(home)
        try:
            loaded = harness.wait_until(lambda: home.page_events("loaded"), timeout,
                                        what="the office page to load")[0]
        except AssertionError as error:
            return None, None, f"{error}; output: {program.log()[-400:]!r}"
        return loaded["t"] - started_ms, phases(home, started_ms), None
    finally:
        if program is not None:
            try:
                program.stop()
            except subprocess.TimeoutExpired:
                program.kill()
        home.close()


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=harness.BUILD_DIR, help="build folder (holds sorv-office and bench/)")
    parser.add_argument("--runs", type=int, default=10, help="measured runs of each program (default 10)")
    parser.add_argument("--warmup", type=int, default=1,
                        help="unmeasured runs of each program first, to fill the page cache (default 1)")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for one office load")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    program_path = os.path.join(build, "sorv-office")
    minimal_path = os.path.join(build, "bench", "minimal_webview")
    for path in (program_path, minimal_path):
        if not os.access(path, os.X_OK):
            print(f"not built: {path}")
            return 0

    desktop = harness.Desktop()
    contenders = {
        "program": lambda home: harness.Program(desktop, home, program=program_path),
        "minimal": lambda home: MinimalWebview(desktop, home, build),
    }
    times = {name: [] for name in contenders}
    try:
        for round_number in range(-options.warmup, options.runs):
            for name, start in contenders.items():
                elapsed, steps, problem = one_run(desktop, start, options.timeout)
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
            print(f"{name}: median {statistics.median(values):7.1f} ms, p90 {percentile(values, 0.9):7.1f} ms "
                  f"({len(values)} runs)")
        else:
            print(f"{name}: no successful run")
    if times["program"] and times["minimal"]:
        ratio = statistics.median(times["program"]) / statistics.median(times["minimal"])
        verdict = "met" if ratio <= TARGET_RATIO else "missed"
        print(f"ratio program/minimal of the medians: {ratio:.3f} (target <= {TARGET_RATIO}: {verdict})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
