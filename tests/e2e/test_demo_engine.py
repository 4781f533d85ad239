"""Checks the demonstration engine on its own, without the desktop program.

The program relies on the engine's output lines and its HTTP answers; these
tests pin down exactly those, plus the switches the end-to-end tests use to
make the engine misbehave.
"""

import json
import os
import re
import select
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

CLI = Path(__file__).resolve().parent.parent.parent / "demo" / "engine" / "cli.js"
NODE = os.environ.get("SORV_TEST_NODE", "/usr/bin/node")
ANNOUNCEMENT = re.compile(rb"SORV office \xe2\x86\x92 (http://127\.0\.0\.1:(\d+)/)\n")
NOTICE_MARKER = "SORV notify \u2192 "
# Only a safety net against a hung engine; no result depends on it.
DEADLINE_S = 15


def engine_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("SORV_")}
    env.update(SORV_EXIT_WITH_STDIN="1", SORV_DESKTOP="1")
    env.update(extra)
    return env


def read_log(path):
    with open(path, encoding="utf-8") as log:
        return [json.loads(line) for line in log]


class LineReader:
    """Reads whole lines from a pipe, giving up at a deadline instead of hanging."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.buffer = b""

    def line(self):
        end = time.monotonic() + DEADLINE_S
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError(f"no complete line from the engine; got {self.buffer!r}")
            chunk = os.read(self.fd, 65536)
            if not chunk:
                raise AssertionError(f"engine output ended; got {self.buffer!r}")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line + b"\n"


class RunningEngineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.log = os.path.join(self.folder.name, "engine.jsonl")
        self.engine = subprocess.Popen(
            [NODE, str(CLI), "dashboard", "--port", "0"],
            cwd=self.folder.name,
            env=engine_env(SORV_DEMO_LOG=self.log),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_engine)
        self.output = LineReader(self.engine.stdout)
        line = self.output.line()
        while not line.startswith(b"SORV office"):
            line = self.output.line()
        match = ANNOUNCEMENT.fullmatch(line)
        self.assertIsNotNone(match, line)
        self.url = match.group(1).decode()

    def stop_engine(self):
        if self.engine.poll() is None:
            self.engine.kill()
            self.engine.wait()
        for pipe in (self.engine.stdin, self.engine.stdout):
            if pipe and not pipe.closed:
                pipe.close()

    def request(self, path, body=None, content_type="application/json"):
        headers = {"content-type": content_type} if body is not None else {}
        data = body.encode() if body is not None else None
        req = urllib.request.Request(self.url + path.lstrip("/"), data=data, headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=DEADLINE_S) as answer:
                return answer.status, answer.headers, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def test_keeps_the_last_location_for_the_page(self):
        def last():
            status, headers, body = self.request("/api/location")
            self.assertEqual((status, headers["cache-control"]), (200, "no-store"))
            return json.loads(body)

        self.assertEqual(last(), {"body": None})
        for body in ('{"device":{"latitude":1.5,"longitude":2.0}}', '{"deviceProblem":"denied"}'):
            self.assertEqual(self.request("/api/location", body)[0], 204)
            self.assertEqual(last(), {"body": json.loads(body)})
        self.assertEqual(self.request("/api/location", "not json")[0], 400)
        self.assertEqual(last(), {"body": {"deviceProblem": "denied"}}, "a refused post changes nothing")

    def test_serves_the_office_and_logs_what_happens(self):
        for path in ("/", "/inside?from=link"):
            status, headers, page = self.request(path)
            self.assertEqual(status, 200, path)
            self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
            self.assertEqual(headers["cache-control"], "no-store")
            self.assertIn(b"<title>SORV office (demo)</title>", page)
        self.assertEqual(self.request("/frame")[0], 200)
        self.assertEqual(self.request("/nowhere")[0], 404)

        self.assertEqual(self.request("/api/location", '{"latitude": 1.5}')[0], 204)
        # sendBeacon with a plain string arrives as text/plain.
        self.assertEqual(self.request("/api/event", '{"name":"pagehide"}', "text/plain;charset=UTF-8")[0], 204)
        self.assertEqual(self.request("/api/event", "not json")[0], 400)

        self.engine.stdin.close()
        self.assertEqual(self.engine.wait(timeout=DEADLINE_S), 0)

        events = read_log(self.log)
        self.assertEqual(events[0]["event"], "start")
        self.assertEqual(events[0]["argv"], ["dashboard", "--port", "0"])
        self.assertEqual(events[0]["env"], {"SORV_EXIT_WITH_STDIN": "1", "SORV_DESKTOP": "1"})
        self.assertEqual(os.path.realpath(events[0]["cwd"]), os.path.realpath(self.folder.name))
        self.assertIn({"event": "listening", "url": self.url}, [strip_time(e) for e in events])
        paths = [e["path"] for e in events if e["event"] == "request"]
        self.assertEqual(paths, ["/", "/inside?from=link", "/frame", "/nowhere",
                                 "/api/location", "/api/event", "/api/event"])
        self.assertEqual(
            [strip_time(e) for e in events if e["event"] in ("location", "page")],
            [{"event": "location", "body": {"latitude": 1.5}}, {"event": "page", "name": "pagehide"}])
        self.assertEqual([e["event"] for e in events[-2:]], ["stdin-closed", "exit"])
        self.assertEqual(events[-1]["code"], 0)
        self.assertTrue(all(isinstance(e["t"], int) for e in events))

    def test_notify_prints_the_body_as_one_notice_line(self):
        status, _, _ = self.request("/api/notify", '{"title": "Run done",\r\n "body": "ok"}')
        self.assertEqual(status, 204)
        line = self.output.line().decode()
        self.assertEqual(line, NOTICE_MARKER + '{"title": "Run done", "body": "ok"}\n')


def strip_time(event):
    return {k: v for k, v in event.items() if k != "t"}


class SelfEndingEngineTest(unittest.TestCase):
    """Runs that end on their own, each with its exit code and its output."""

    CASES = [
        ("unknown subcommand", ["serve"], {}, 2,
         lambda out, err: "unknown subcommand" in err and "SORV office" not in out),
        ("exit before announcing", ["dashboard", "--port", "0"],
         {"SORV_DEMO_EXIT_BEFORE_ANNOUNCE": "3"}, 3,
         lambda out, err: "SORV office" not in out + err
         and "demo engine: starting" in out and "failing on request with code 3" in err),
        ("notices, then exit after announcing", ["dashboard", "--port", "0"],
         {"SORV_DEMO_EXIT_AFTER_ANNOUNCE": "4", "SORV_DEMO_EXIT_DELAY_MS": "300",
          "SORV_DEMO_NOTICES": json.dumps([{"title": "t", "body": "b"}, "not json"])}, 4,
         lambda out, err: re.search(
             "^SORV office \u2192 http://127\\.0\\.0\\.1:\\d+/\n"
             + re.escape(NOTICE_MARKER + '{"title":"t","body":"b"}\n')
             + re.escape(NOTICE_MARKER + "not json\n")
             + "demo engine: stopping on request\n$", out, re.MULTILINE) is not None),
        ("office announced at a path of its own", ["dashboard", "--port", "0"],
         {"SORV_DEMO_OFFICE_PATH": "/probe/page?channel=main", "SORV_DEMO_EXIT_AFTER_ANNOUNCE": "0",
          "SORV_DEMO_EXIT_DELAY_MS": "0"}, 0,
         lambda out, err: re.search("^SORV office \u2192 http://127\\.0\\.0\\.1:\\d+/probe/page\\?channel=main\n",
                                    out, re.MULTILINE) is not None),
        ("office path that is no path", ["dashboard", "--port", "0"], {"SORV_DEMO_OFFICE_PATH": "probe"}, 2,
         lambda out, err: "SORV_DEMO_OFFICE_PATH" in err and "SORV office" not in out),
    ]

    def test_runs_that_end_by_themselves(self):
        for name, args, env, code, output_ok in self.CASES:
            with self.subTest(name):
                # Input stays open: the run must end by itself, not by its input closing.
                run = subprocess.Popen([NODE, str(CLI), *args], env=engine_env(**env),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True, encoding="utf-8")
                held_input, run.stdin = run.stdin, None  # communicate() would close it
                try:
                    out, err = run.communicate(timeout=DEADLINE_S)
                finally:
                    run.kill()
                    run.wait()
                    held_input.close()
                self.assertEqual(run.returncode, code, err)
                self.assertTrue(output_ok(out, err), (out, err))


if __name__ == "__main__":
    unittest.main()
