#!/usr/bin/python3
"""Bridge round trip: the real program's update_state against an empty native handler.

Each run starts one program in a fresh home on one shared desktop (Xvfb, a
session bus, openbox) with SORV_DEMO_BENCH set, so the office page calls
window.sorvBridge.invoke(command, {}) many times one after another (after a
few untimed warm-up calls) and times each call with performance.now(), from
the page's call to the page's receipt of the answer. The samples come back in
the demo engine's log. The real program answers through its whole bridge
(origin, admission, arguments, router, command); bench/bridge_echo answers
every call at once with {"ok":null} over the same transport (the same
injected script, the same scheme registration, the same response). The two
take turns, the order swapped every round, so that drift of the machine hits
both. The ratio shows what the program's handling of a call adds to the
transport itself.

    /usr/bin/python3 bench/bridge_bench.py --build build [--rounds 10] [--calls 1000]

A benchmark, not a test: it exits 0 whatever the figures.
"""
import json
import statistics
import sys

import bench_runs  # beside this script, which Python puts first on the import path

TARGET_P50_RATIO = 1.3
harness = bench_runs.harness
percentile = bench_runs.percentile


def summary(samples):
    return (f"p50 {percentile(samples, 0.5):6.3f} ms, p90 {percentile(samples, 0.9):6.3f} ms, "
            f"p99 {percentile(samples, 0.99):6.3f} ms, mean {statistics.fmean(samples):6.3f} ms "
            f"({len(samples)} calls)")


def one_run(start, bench, timeout):
    """(the page's bench event, None), or (None, the reason) when no samples came back."""
    with bench_runs.FreshRun() as run:
        run.start(lambda home: start(home, {"SORV_DEMO_BENCH": json.dumps(bench)}))
        event, problem = run.page_event("bench", timeout, "the page's bench samples")
        if problem:
            return None, problem
        if "error" in event:
            return None, f"a call failed: {event['error']}"
        if len(event.get("samples", [])) != bench["calls"]:
            return None, f"{len(event.get('samples', []))} samples instead of {bench['calls']}"
        return event, None


def main():
    parser = bench_runs.argument_parser(__doc__)
    parser.add_argument("--rounds", type=int, default=10, help="runs of each program (default 10)")
    parser.add_argument("--calls", type=int, default=1000, help="timed calls in each run (default 1000)")
    parser.add_argument("--warmup", type=int, default=50, help="untimed calls first in each run (default 50)")
    parser.add_argument("--command", default="update_state", help="the command the page calls")
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds to wait for one run's samples")
    options = parser.parse_args()
    programs = bench_runs.built_programs(options.build, "bridge_echo")
    if programs is None:
        return 0

    bench = {"command": options.command, "calls": options.calls, "warmup": options.warmup}
    desktop = harness.Desktop()
    contenders = {
        "program": lambda home, env: harness.Program(desktop, home, env, program=programs.program),
        "echo": lambda home, env: harness.Program(desktop, home, env, program=programs.stand_in,
                                                  arguments=[programs.build]),
    }
    samples = {name: [] for name in contenders}
    run_p50 = {name: [] for name in contenders}
    try:
        for round_number in range(options.rounds):
            order = list(contenders) if round_number % 2 == 0 else list(reversed(contenders))
            for name in order:
                event, problem = one_run(contenders[name], bench, options.timeout)
                label = f"round {round_number + 1:2d} {name:7s}"
                if problem:
                    print(f"{label}: failed: {problem}", flush=True)
                    continue
                values = event["samples"]
                step = event.get("clockStep")
                coarse = "" if step is not None and step < 0.1 else f"  (coarse clock: {step} ms steps)"
                print(f"{label}: {summary(values)}{coarse}", flush=True)
                samples[name].extend(values)
                run_p50[name].append(percentile(values, 0.5))
    finally:
        desktop.close()

    print()
    print(f"{options.command}, page to page, {options.rounds} rounds of {options.calls} calls after "
          f"{options.warmup} warm-up calls:")
    for name, values in samples.items():
        print(f"  {name:7s}: {summary(values)}" if values else f"  {name:7s}: no successful run")
    if samples["program"] and samples["echo"]:
        p50_ratio = percentile(samples["program"], 0.5) / percentile(samples["echo"], 0.5)
        p99_ratio = percentile(samples["program"], 0.99) / percentile(samples["echo"], 0.99)
        verdict = "met" if p50_ratio <= TARGET_P50_RATIO else "missed"
        print(f"ratio program/echo: p50 {p50_ratio:.3f}, p99 {p99_ratio:.3f} "
              f"(target: p50 ratio <= {TARGET_P50_RATIO}: {verdict})")
        pairs = min(len(run_p50["program"]), len(run_p50["echo"]))
        if pairs > 1:
            ratios = [p / e for p, e in zip(run_p50["program"][:pairs], run_p50["echo"][:pairs])]
            print(f"p50 ratio of each round: {', '.join(f'{ratio:.2f}' for ratio in ratios)} "
                  f"(median {statistics.median(ratios):.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
