"""Engine output flood: the real program drains engine output from a real pipe.

The output is the mix of the watcher benchmark (build/bench/mixed_engine_output_file
writes it), one file of it written `--repeat` times by one `cat` into the program's
pipe, as an engine stand-in does it (tests/e2e/engine_flood.py). Each run prints the
rate, the program's CPU seconds and the growth of its peak resident memory. The
floor is `cat` reading the same bytes from a pipe into /dev/null. Pinned runs put
every thread of the program (or the reading `cat`) on one CPU and the writing `cat`
on another; free runs let the system place the program's threads. The program widens
its engine's pipes to 1 MiB, so the floor is measured with the default pipe and with
one of that width. Window "main" has the focus, as while the user works in it, so a
notice costs the focus query alone. Target: the pinned program drains at least
500 MB/s.
"""
import fcntl
import os
import statistics
import subprocess
import sys
import tempfile
import time

import bench_runs

sys.path.insert(0, os.path.join(bench_runs.HERE, "..", "tests", "e2e"))
import engine_flood  # noqa: E402
import harness  # noqa: E402

TARGET_MB_PER_SECOND = 500
# What the program asks for its engine's output pipes.
PROGRAM_PIPE_BYTES = 1 << 20


def two_cpus(asked_program, asked_writer):
    cpus = sorted(os.sched_getaffinity(0))
    program = asked_program if asked_program is not None else cpus[-1]
    writer = asked_writer if asked_writer is not None else next(cpu for cpu in reversed(cpus) if cpu != program)
    return program, writer


def floor_run(data_file, repeat, program_cpu, writer_cpu, pipe_bytes=None):
    """cat through a pipe into cat: the time, and the reading cat's CPU seconds. With pipe_bytes the
    pipe is widened to that size, as the program widens its engine's pipes."""
    read_end, write_end = os.pipe()
    if pipe_bytes is not None:
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, pipe_bytes)
    started = time.perf_counter()
    writer = subprocess.Popen(["taskset", "-c", str(writer_cpu), "cat"] + [data_file] * repeat, stdout=write_end)
    reader = subprocess.Popen(["taskset", "-c", str(program_cpu), "cat"], stdin=read_end,
                              stdout=subprocess.DEVNULL)
    os.close(read_end)
    os.close(write_end)
    _, _, usage = os.wait4(reader.pid, 0)
    reader.returncode = 0  # reaped by wait4 above, for its resource usage
    writer.wait()
    wall = time.perf_counter() - started
    return {"bytes": os.path.getsize(data_file) * repeat, "wall_seconds": wall,
            "cpu_seconds": usage.ru_utime + usage.ru_stime, "peak_growth_kib": 0}


def program_run(program, data_file, repeat, program_cpu, writer_cpu):
    desktop = harness.Desktop()
    home = harness.Home()
    run = engine_flood.FloodRun(desktop, home, data_file, repeat, program=program)
    try:
        run.start(writer_cpu=writer_cpu)
        window = desktop.wait_for_window("SORV Office")
        desktop.xdotool("windowactivate", "--sync", window)
        return run.pour(program_cpu=program_cpu)
    finally:
        run.close()
        home.close()
        desktop.close()


def describe(cost):
    mb = cost["bytes"] / 1e6
    return (f"{mb / cost['wall_seconds']:7.0f} MB/s  {cost['cpu_seconds']:5.2f} CPU s "
            f"({mb / cost['cpu_seconds']:5.0f} MB per CPU s, {cost['cpu_seconds'] / cost['wall_seconds']:4.2f} cores)"
            f"  peak RSS +{cost['peak_growth_kib'] / 1024:5.1f} MiB")


def main():
    parser = bench_runs.argument_parser(__doc__)
    parser.add_argument("--runs", type=int, default=3, help="runs of each kind (the medians are printed)")
    parser.add_argument("--mib", type=int, default=64, help="size of the data file in MiB")
    parser.add_argument("--repeat", type=int, default=16, help="how often the file is written (16 × 64 MiB = 1 GiB)")
    parser.add_argument("--cpu", type=int, help="the CPU of the pinned program (default: the last one)")
    parser.add_argument("--writer-cpu", type=int, help="the CPU of the writing cat (default: another one)")
    parser.add_argument("--program", help="another build of the program to measure (default: the build's)")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    program = os.path.abspath(options.program or os.path.join(build, "sorv-office"))
    writer_program = os.path.join(build, "bench", "mixed_engine_output_file")
    for path in (program, writer_program):
        if not os.access(path, os.X_OK):
            print(f"not built: {path}")
            return 0
    program_cpu, writer_cpu = two_cpus(options.cpu, options.writer_cpu)

    with tempfile.TemporaryDirectory(prefix="sorv-flood-bench-") as scratch:
        data_file = os.path.join(scratch, "mixed-output")
        subprocess.run([writer_program, data_file, str(options.mib)], check=True)
        total = os.path.getsize(data_file) * options.repeat
        print(f"{total / 2**20:.0f} MiB of mixed engine output; program on CPU {program_cpu}, "
              f"writer on CPU {writer_cpu}")
        kinds = {
            "floor: cat, pinned": lambda: floor_run(data_file, options.repeat, program_cpu, writer_cpu),
            "floor: cat, wide pipe": lambda: floor_run(data_file, options.repeat, program_cpu, writer_cpu,
                                                       PROGRAM_PIPE_BYTES),
            "program, pinned": lambda: program_run(program, data_file, options.repeat, program_cpu, writer_cpu),
            "program, free": lambda: program_run(program, data_file, options.repeat, None, None),
        }
        results = {name: [] for name in kinds}
        for round_number in range(options.runs):
            for name, run in kinds.items():
                cost = run()
                results[name].append(cost)
                print(f"run {round_number + 1}  {name:20} {describe(cost)}", flush=True)

    print("medians:")
    medians = {}
    for name, costs in results.items():
        median = {key: statistics.median(cost[key] for cost in costs) for key in costs[0]}
        medians[name] = median
        print(f"  {name:20} {describe(median)}")
    pinned = medians["program, pinned"]
    rate = pinned["bytes"] / 1e6 / pinned["wall_seconds"]
    floors = " and ".join(f"{cost['bytes'] / 1e6 / cost['wall_seconds']:.0f} MB/s ({name[7:]})"
                          for name, cost in medians.items() if name.startswith("floor"))
    print(f"program pinned: {rate:.0f} MB/s against the target of {TARGET_MB_PER_SECOND} MB/s; "
          f"the floors are {floors}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
