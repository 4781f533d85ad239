"""Drives the real program for the end-to-end tests.

Every test gets a desktop of its own: an Xvfb display, a private D-Bus session
bus and (by default) the openbox window manager, plus a fresh home folder with
its XDG folders. The program is steered only through its environment and the
demo engine's own variables; what it does is read off the screen (xdotool,
screenshots), the demo engine's log and the recording programs placed first on
PATH.
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# How the sanitizers begin their reports.
SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", ": runtime error: ", "WARNING: ThreadSanitizer")

BUILD_DIR = os.environ.get("SORV_BUILD_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build")
PROGRAM = os.path.join(BUILD_DIR, "sorv-office")
# Debian's ImageMagick by its full path: another "convert" may come first on PATH.
CONVERT = "/usr/bin/convert"
# How much of each program's output and of the engine's log a failed test shows.
DIAGNOSTIC_BYTES = 16384


def program_has_address_sanitizer():
    """Whether the program under test is a build with AddressSanitizer, whose shadow memory and
    quarantine make its resident memory say nothing about the program's own."""
    with open(PROGRAM, "rb") as binary:
        return b"libasan.so" in binary.read()


def wait_until(predicate, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Desktop:
    """An X display with a window manager and a session bus, torn down at close()."""

    def __init__(self, window_manager=True, width=1920, height=1080):
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="sorv-desktop-")
        try:
            self._start(window_manager, width, height)
        except BaseException:
            self.close()
            raise

    def _start(self, window_manager, width, height):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(self.xvfb)
        os.close(write_fd)
        with os.fdopen(read_fd) as displayfd:
            number = displayfd.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.bus_address = self._start_bus()
        # A system bus of the test's own, so that no test reaches the machine's
        # services (the location service lives there).
        self.system_bus_address = self._start_bus()
        if window_manager:
            # A window mapped while openbox is still starting can stay unmapped
            # for good (on a busy machine openbox takes well over the few
            # tenths of a second it takes on an idle one): programs start only
            # once openbox runs its start-up command, which it does when it has
            # taken over the screen.
            ready = os.path.join(self.folder, "window-manager-ready")
            self.processes.append(subprocess.Popen(
                ["openbox", "--sm-disable", "--startup", "touch " + shlex_quote(ready)], env=self.base_env(),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_until(lambda: os.path.exists(ready), 60, what="the window manager to start")

    def _start_bus(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        bus.stdout.close()
        return address

    def base_env(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("SORV_", "XDG_", "DBUS_", "WAYLAND"))}
        env.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                   DBUS_SYSTEM_BUS_ADDRESS=self.system_bus_address, NO_AT_BRIDGE="1",
                   WEBKIT_DISABLE_DMABUF_RENDERER="1", GDK_BACKEND="x11")
        return env

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *arguments], env=self.base_env(), capture_output=True, text=True,
                                timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(arguments)} failed: {result.stderr.strip()}")
        return result.stdout

    def windows_named(self, name, visible_only=False):
        arguments = ["search"] + (["--onlyvisible"] if visible_only else []) + ["--name", f"^{name}$"]
        out = self.xdotool(*arguments, check=False)
        return [line for line in out.split() if line]

    def wait_for_window(self, name, timeout=20.0):
        return wait_until(lambda: (self.windows_named(name, visible_only=True) or [None])[0], timeout,
                          what=f"a window named {name!r}")

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values

    def window_state(self, window):
        out = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=self.base_env(),
                             capture_output=True, text=True).stdout
        return out

    def screenshot(self, path, window="root"):
        subprocess.run(["import", "-window", window, path], env=self.base_env(), check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def read_text(self, window, scratch_folder):
        """The text the window shows, read off a screenshot by OCR."""
        shot = self.screenshot(os.path.join(scratch_folder, f"ocr-{time.monotonic_ns()}.png"), window)
        prepared = shot[:-4] + "-prepared.png"
        # Light text on a dark page reads best inverted, grey and enlarged.
        subprocess.run([CONVERT, shot, "-colorspace", "Gray", "-negate", "-resize", "300%", prepared],
                       check=True, timeout=60)
        result = subprocess.run(["tesseract", prepared, "-", "--psm", "6"], capture_output=True, text=True,
                                timeout=120)
        return result.stdout

    def word_boxes(self, image):
        """Each word that OCR finds in an image file: (text, left, top, width, height)."""
        out = subprocess.run(["tesseract", image, "-", "--psm", "11", "tsv"], capture_output=True, text=True,
                             timeout=120).stdout
        boxes = []
        for line in out.splitlines()[1:]:
            fields = line.split("\t")
            if len(fields) == 12 and fields[11].strip():
                boxes.append((fields[11], int(fields[6]), int(fields[7]), int(fields[8]), int(fields[9])))
        return boxes

    def wait_for_text(self, window, fragment, scratch_folder, timeout=30.0):
        seen = {"text": ""}

        def look():
            seen["text"] = self.read_text(window, scratch_folder)
            return fragment in seen["text"] and seen["text"]

        try:
            return wait_until(look, timeout, interval=0.5, what=f"the text {fragment!r}")
        except AssertionError as error:
            raise AssertionError(f"{error}; the window shows: {seen['text']!r}") from None

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class Home:
    """A fresh user: home folder, XDG folders, and a bin folder first on PATH."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="sorv-e2e-")
        self.home = os.path.join(self.root, "home")
        self.bin = os.path.join(self.root, "bin")
        for folder in (self.home, self.bin):
            os.makedirs(folder)
        self.engine_log = os.path.join(self.root, "engine.log")
        self.opened_log = os.path.join(self.root, "opened.log")
        self.install_recorder("xdg-open", self.opened_log)

    def install_recorder(self, name, log):
        path = os.path.join(self.bin, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + shlex_quote(log) + "; done\n")
        os.chmod(path, 0o755)

    def env(self):
        return {
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime_dir(),
            "PATH": self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "SORV_DEMO_LOG": self.engine_log,
        }

    def runtime_dir(self):
        path = os.path.join(self.root, "run")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    @property
    def window_state_file(self):
        return os.path.join(self.home, ".config", "dev.sorv.office", ".window-state.json")

    def events(self, kind=None):
        try:
            with open(self.engine_log) as log:
                # A line without its line feed is still being written: it
                # counts at the next look.
                events = [json.loads(line) for line in log if line.endswith("\n") and line.strip()]
        except FileNotFoundError:
            return []
        return [event for event in events if kind is None or event.get("event") == kind]

    def page_events(self, name):
        return [event for event in self.events("page") if event.get("name") == name]

    def opened(self):
        try:
            with open(self.opened_log) as log:
                return [line.rstrip("\n") for line in log]
        except FileNotFoundError:
            return []

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


class Program:
    """One start of the program (or of another program given by path, with its arguments)."""

    def __init__(self, desktop, home, extra_env=None, program=PROGRAM, arguments=()):
        env = desktop.base_env()
        env.update(home.env())
        env.update(extra_env or {})
        self.output_path = os.path.join(home.root, f"program-{time.monotonic_ns()}.out")
        self.output = open(self.output_path, "w")
        self.process = subprocess.Popen([program, *arguments], env=env, cwd=home.home, stdout=self.output,
                                        stderr=subprocess.STDOUT)

    def stop(self, timeout=15.0):
        """An orderly exit, as at the end of a session."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.wait(timeout)

    def stop_or_kill(self, timeout=15.0):
        """Stops the program, killing it when it does not stop in time."""
        try:
            self.stop(timeout)
        except subprocess.TimeoutExpired:
            self.kill()

    def wait(self, timeout=15.0):
        try:
            return self.process.wait(timeout)
        finally:
            self.output.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()

    def log(self):
        with open(self.output_path) as out:
            return out.read()


def tail_of(path, limit=DIAGNOSTIC_BYTES):
    """The end of a text file, at most limit bytes of it."""
    try:
        with open(path, "rb") as file:
            file.seek(0, os.SEEK_END)
            size = file.tell()
            file.seek(max(0, size - limit))
            text = file.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return "(none)\n"
    if size > limit:
        text = f"(the last {limit} of {size} bytes)\n" + text
    if not text:
        return "(empty)\n"
    return text if text.endswith("\n") else text + "\n"


class ProgramTest(unittest.TestCase):
    """A desktop and a home per test; programs started in it end with the test.

    When a test fails, its report is followed by what each program it started
    wrote and by the demo engine's log, read once the programs have ended."""

    window_manager = True

    def setUp(self):
        self.diagnostics = ""
        if not os.access(PROGRAM, os.X_OK):
            self.fail(f"the program is not built: {PROGRAM}")
        self.desktop = Desktop(window_manager=self.window_manager)
        self.addCleanup(self.desktop.close)
        self.home = Home()
        self.addCleanup(self.home.close)
        self.addCleanup(self._collect_diagnostics)
        self.programs = []
        self.addCleanup(self._end_programs)

    def _end_programs(self):
        for program in self.programs:
            program.kill()
        # A build with sanitizers reports on the program's output; a report
        # fails the test even when the program's end was not looked at.
        for output in sorted(glob.glob(os.path.join(self.home.root, "program-*.out"))):
            with open(output, errors="replace") as out:
                text = out.read()
            found = [marker for marker in SANITIZER_MARKERS if marker in text]
            if found:
                at = text.index(found[0])
                self.fail(f"sanitizer report in {os.path.basename(output)}:\n{text[max(0, at - 200):at + 4000]}")

    def _collect_diagnostics(self):
        parts = []
        for number, program in enumerate(self.programs, 1):
            parts.append(f"--- output of program {number} of {len(self.programs)} "
                         f"(exit status {program.process.returncode}) ---\n" + tail_of(program.output_path))
        parts.append("--- demo engine log ---\n" + tail_of(self.home.engine_log))
        self.diagnostics = "".join(parts)

    def run(self, result=None):
        if result is None:
            return super().run(result)
        problems_before = len(result.failures) + len(result.errors)
        outcome = super().run(result)
        if len(result.failures) + len(result.errors) > problems_before and getattr(self, "diagnostics", ""):
            sys.stderr.write(f"\n=== {self.id()} failed; what it saw:\n{self.diagnostics}=== end of {self.id()}\n")
            sys.stderr.flush()
        return outcome

    def start(self, arguments=(), **extra_env):
        program = Program(self.desktop, self.home, extra_env, arguments=arguments)
        self.programs.append(program)
        return program

    def wait_for_office(self, timeout=30.0):
        """The office page has loaded in window "main"."""
        return wait_until(lambda: self.home.page_events("loaded"), timeout, what="the office page to load")[-1]

    def main_window(self, timeout=20.0):
        return self.desktop.wait_for_window("SORV Office", timeout)

    def office_url(self, timeout=20.0):
        return wait_until(lambda: self.home.events("listening"), timeout, what="the engine")[0]["url"]

    def invoke(self, command, args=None, timeout=60.0):
        """Calls a command from the office page (started with SORV_DEMO_CONTROL=1);
        answers {"ok": value} or {"error": text} as the page got it."""
        return self._control({"command": command, "args": {} if args is None else args}, timeout)

    def invoke_together(self, calls, timeout=60.0):
        """Makes the (command, args) calls from the office page all at once; answers
        one {"ok": value} or {"error": text} per call, each with "ms", its time."""
        answer = self._control({"all": [{"command": command, "args": args} for command, args in calls]}, timeout)
        return answer["answers"]

    def _control(self, body, timeout):
        import urllib.request
        request = urllib.request.Request(self.office_url() + "api/control/invoke", data=json.dumps(body).encode(),
                                         method="POST")
        with urllib.request.urlopen(request, timeout=timeout) as response:
            return json.loads(response.read())
