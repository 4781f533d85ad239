#!/usr/bin/python3
"""Peak memory of an update download against the package's size.

For each package size it makes an installer package of random bytes, signs it
with the minisign tool and the test key of tests/data/updates, serves it from
the HTTPS test server (tests/support/tls_test_server.py) and runs
build/bench/update_memory_probe, which downloads, verifies and unpacks it as
the program's updater does and reports how far its peak resident memory rose.
It prints one line per run and the growth of the largest package over the
smallest.

  /usr/bin/python3 bench/update_memory_bench.py --build build [--sizes 2,200] [--runs 3]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "data", "updates")
SERVER = os.path.join(HERE, "..", "tests", "support", "tls_test_server.py")
MIB = 1 << 20


def make_package(path, size):
    with open(path, "wb") as f:
        f.write(b"MZ")
        left = size - 2
        while left:
            piece = os.urandom(min(left, 4 * MIB))
            f.write(piece)
            left -= len(piece)


def sign(path, legacy):
    subprocess.run(["minisign", "-S", *(["-l"] if legacy else []), "-s", os.path.join(FIXTURES, "release.key"),
                    "-m", path, "-t", "version:2.6.0", "-x", path + ".minisig"],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--sizes", default="2,200", help="package sizes in MiB, comma-separated")
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    probe = os.path.join(options.build, "bench", "update_memory_probe")
    if not os.access(probe, os.X_OK):
        sys.exit(f"build {probe} first")
    sizes = [int(size) for size in options.sizes.split(",")]

    work = tempfile.mkdtemp(prefix="sorv-update-memory-")
    server = None
    try:
        files = os.path.join(work, "files")
        temporary = os.path.join(work, "tmp")
        os.makedirs(files)
        os.makedirs(temporary)
        forms = [("prehashed", False), ("legacy", True)]
        for size in sizes:
            for form, legacy in forms:
                package = os.path.join(files, f"{form}-{size}.exe")
                make_package(package, size * MIB)
                sign(package, legacy)
        authority = os.path.join(work, "authority.pem")
        server = subprocess.Popen(["/usr/bin/python3", SERVER, files, os.path.join(work, "requests.log"), authority],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = json.loads(server.stdout.readline())["port"]

        growth = {}
        for form, _ in forms:
            for size in sizes:
                name = f"{form}-{size}.exe"
                for run in range(options.runs):
                    out = subprocess.run([probe, f"https://127.0.0.1:{port}/files/{name}",
                                          os.path.join(files, name + ".minisig"), os.path.join(FIXTURES, "release.pub"),
                                          authority, temporary], capture_output=True, text=True)
                    result = json.loads(out.stdout)
                    if "error" in result:
                        sys.exit(f"{name}: {result['error']}")
                    growth.setdefault((form, size), []).append(result["growth_kib"])
                    print(f"{form:9} {size:5} MiB  run {run + 1}: resident {result['before_kib'] / 1024:6.1f} MiB "
                          f"before, peak +{result['growth_kib'] / 1024:6.1f} MiB")
                    shutil.rmtree(os.path.dirname(os.path.dirname(result["installer"])))
        print()
        for form, _ in forms:
            medians = [statistics.median(growth[(form, size)]) / 1024 for size in sizes]
            cells = ", ".join(f"{size} MiB: +{median:.1f} MiB" for size, median in zip(sizes, medians))
            print(f"{form:9} median peak growth  {cells};  largest minus smallest {medians[-1] - medians[0]:+.1f} MiB")
    finally:
        if server is not None:
            server.stdin.close()
            server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
