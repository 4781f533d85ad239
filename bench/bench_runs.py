"""What the desktop benchmarks share: the end-to-end harness, one program's run
in a fresh home, the build folder option, the check that the real program and
the stand-in are built, and percentiles.

The benchmark scripts are run directly, so this module, beside them, is
imported by its name; the harness lives elsewhere and is loaded by its path.
"""
import argparse
import collections
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def load_harness():
    path = os.path.join(HERE, "..", "tests", "e2e", "harness.py")
    spec = importlib.util.spec_from_file_location("sorv_e2e_harness", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


harness = load_harness()


class FreshRun:
    """One program in a fresh home. Leaving the `with` block stops the program,
    killing it when it does not stop in time, and removes the home, whatever
    the run's outcome."""

    def __enter__(self):
        self.home = harness.Home()
        self.program = None
        return self

    def start(self, start):
        """Starts start(home) in this run's home and returns the program."""
        self.program = start(self.home)
        return self.program

    def page_event(self, kind, timeout, what):
        """(the office page's first `kind` event, None), or (None, the reason with
        the end of the program's output) when none came within timeout seconds."""
        try:
            return harness.wait_until(lambda: self.home.page_events(kind), timeout, what=what)[0], None
        except AssertionError as error:
            return None, f"{error}; output: {self.program.log()[-400:]!r}"

    def __exit__(self, *exception):
        try:
            if self.program is not None:
                self.program.stop_or_kill()
        finally:
            self.home.close()
        return False


def argument_parser(doc):
    """The benchmark's options, from the first line of its doc and the build folder it measures."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--build", default=harness.BUILD_DIR, help="build folder (holds sorv-office and bench/)")
    return parser


BuiltPrograms = collections.namedtuple("BuiltPrograms", "build program stand_in")


def built_programs(build, stand_in):
    """The build folder, the real program and bench/<stand_in> in it, or None,
    after saying which one is missing, when either is not built."""
    build = os.path.abspath(build)
    programs = BuiltPrograms(build, os.path.join(build, "sorv-office"), os.path.join(build, "bench", stand_in))
    for path in (programs.program, programs.stand_in):
        if not os.access(path, os.X_OK):
            print(f"not built: {path}")
            return None
    return programs


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]
