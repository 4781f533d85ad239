"""A flood of engine output poured into the real program through a real pipe,
with what it cost the program: time, CPU time and resident memory.

The program runs from a folder of its own beside an engine stand-in: a shell
script named `sorv-node` that announces an office (served by a small server
here), waits for the word, writes one file a number of times through one `cat`
into the program's standard output pipe, notes when it is done and waits for
its input to close. The program finds its engine beside its executable, so it
starts the stand-in as it starts the real engine.
"""
import http.server
import os
import shutil
import tempfile
import threading
import time

from harness import PROGRAM, Program, wait_until

STAND_IN = r"""#!/bin/sh
# An engine that announces the office, then floods its output when told.
printf 'SORV office \342\206\222 http://127.0.0.1:%s/\n' "$SORV_FLOOD_PORT"
read word < "$SORV_FLOOD_GO"
set --
i=0
while [ "$i" -lt "$SORV_FLOOD_REPEAT" ]; do
  set -- "$@" "$SORV_FLOOD_FILE"
  i=$((i + 1))
done
date +%s.%N > "$SORV_FLOOD_STARTED"
if [ -n "$SORV_FLOOD_WRITER_CPU" ]; then
  taskset -c "$SORV_FLOOD_WRITER_CPU" cat "$@"
else
  cat "$@"
fi
date +%s.%N > "$SORV_FLOOD_DONE.part"
mv "$SORV_FLOOD_DONE.part" "$SORV_FLOOD_DONE"
exec cat > /dev/null
"""

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class OfficeServer:
    """Serves an empty office page on 127.0.0.1 and notes each request's path."""

    def __init__(self):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                body = b"<!doctype html><title>office</title>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def process_cpu_seconds(pid):
    """User and system CPU time of all threads of process pid."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def resident_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field} for process {pid}")


def reset_peak_resident(pid):
    """Starts the peak resident size (VmHWM) afresh from now; false where the system does not allow it."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as clear_refs:
            clear_refs.write("5")
        return True
    except OSError:
        return False


def pin_threads(pid, cpu):
    """Puts every thread of process pid on the one CPU (threads started later inherit it)."""
    for thread in os.listdir(f"/proc/{pid}/task"):
        os.sched_setaffinity(int(thread), {cpu})


class FloodRun:
    """One program with the flood stand-in for its engine, on a desktop and in a home of the caller's."""

    def __init__(self, desktop, home, data_file, repeat, program=PROGRAM):
        self.desktop = desktop
        self.home = home
        self.bytes = os.path.getsize(data_file) * repeat
        self.folder = tempfile.mkdtemp(prefix="sorv-flood-")
        self.program_path = os.path.join(self.folder, "sorv-office")
        try:
            os.link(program, self.program_path)
        except OSError:
            shutil.copy2(program, self.program_path)
        engine = os.path.join(self.folder, "sorv-node")
        with open(engine, "w") as script:
            script.write(STAND_IN)
        os.chmod(engine, 0o755)
        os.makedirs(os.path.join(self.folder, "engine", "dist"))
        open(os.path.join(self.folder, "engine", "dist", "cli.js"), "w").close()
        self.go = os.path.join(self.folder, "go")
        os.mkfifo(self.go)
        self.started_file = os.path.join(self.folder, "started")
        self.done_file = os.path.join(self.folder, "done")
        self.data_file = data_file
        self.repeat = repeat
        self.server = OfficeServer()
        self.program = None

    def start(self, writer_cpu=None):
        env = {"SORV_FLOOD_PORT": str(self.server.port), "SORV_FLOOD_GO": self.go,
               "SORV_FLOOD_FILE": self.data_file, "SORV_FLOOD_REPEAT": str(self.repeat),
               "SORV_FLOOD_STARTED": self.started_file, "SORV_FLOOD_DONE": self.done_file}
        if writer_cpu is not None:
            env["SORV_FLOOD_WRITER_CPU"] = str(writer_cpu)
        self.program = Program(self.desktop, self.home, env, program=self.program_path)
        wait_until(lambda: self.server.requests, 30, what="the program to load the announced office")
        return self.program

    def pour(self, program_cpu=None, timeout=300.0):
        """Lets the flood go and waits until the stand-in has written all of it; gives what it cost."""
        pid = self.program.process.pid
        if program_cpu is not None:
            pin_threads(pid, program_cpu)
        resident_before = resident_kib(pid)
        peak_is_fresh = reset_peak_resident(pid)
        cpu_before = process_cpu_seconds(pid)
        self._say_go()
        sampled_peak = resident_before
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.done_file):
            if self.program.process.poll() is not None:
                raise AssertionError(f"the program ended during the flood: {self.program.log()[-400:]!r}")
            if time.monotonic() > deadline:
                raise AssertionError(f"the flood was not drained within {timeout} s")
            sampled_peak = max(sampled_peak, resident_kib(pid))
            time.sleep(0.01)
        # What the pipe and the watcher's queue still hold is read within moments:
        # the CPU time counts until the program has gone quiet.
        cpu_after = self._cpu_once_quiet(pid)
        peak = max(sampled_peak, resident_kib(pid, "VmHWM") if peak_is_fresh else 0)
        with open(self.started_file) as started, open(self.done_file) as done:
            wall = float(done.read()) - float(started.read())
        return {"bytes": self.bytes, "wall_seconds": wall, "cpu_seconds": cpu_after - cpu_before,
                "resident_before_kib": resident_before, "peak_growth_kib": peak - resident_before}

    def _say_go(self):
        def open_for_writing():
            try:
                return os.open(self.go, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return None
        fd = wait_until(open_for_writing, 30, interval=0.01, what="the engine stand-in to wait for the word")
        try:
            os.write(fd, b"go\n")
        finally:
            os.close(fd)

    @staticmethod
    def _cpu_once_quiet(pid):
        last = process_cpu_seconds(pid)
        for _ in range(100):
            time.sleep(0.05)
            now = process_cpu_seconds(pid)
            if now == last:
                return now
            last = now
        return last

    def close(self):
        try:
            if self.program is not None:
                self.program.stop_or_kill()
        finally:
            self.server.close()
            shutil.rmtree(self.folder, ignore_errors=True)
