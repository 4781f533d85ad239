"""The engine's supervision seen from outside: failure pages and the stop at exit."""
import os
import shutil
import tempfile
import time
import unittest

from harness import BUILD_DIR, PROGRAM, Program, ProgramTest, wait_until


class FailurePageTest(ProgramTest):

    def assertShows(self, expected, text):
        """OCR spaces words loosely: compare without white space."""
        squeeze = lambda value: "".join(value.split())
        self.assertIn(squeeze(expected), squeeze(text), f"the window shows: {text!r}")

    def test_engine_that_exits_before_announcing(self):
        self.start(SORV_DEMO_EXIT_BEFORE_ANNOUNCE="1")
        window = self.main_window()
        text = self.desktop.wait_for_text(window, "could not start", self.home.root)
        self.assertShows("The office could not start.", text)
        self.assertShows("The engine exited (code Some(1)).", text)
        self.assertShows("demo engine: failing on request with code 1", text)
        self.assertNotIn("crash.log", text)

    def test_engine_that_dies_after_announcing(self):
        self.start(SORV_DEMO_EXIT_AFTER_ANNOUNCE="7", SORV_DEMO_EXIT_DELAY_MS="1500")
        window = self.main_window()
        self.wait_for_office()
        text = self.desktop.wait_for_text(window, "stopped", self.home.root)
        self.assertShows("The office stopped. Quit and open the app again.", text)
        self.assertShows("The engine exited (code Some(7)).", text)
        self.assertShows("Details: ~/.sorv/office-crash.log", text)
        self.assertShows("demo engine: stopping on request", text)

    def test_missing_engine_runtime(self):
        # A copy of the program in a folder of its own, with the engine script
        # beside it but without sorv-node.
        folder = tempfile.mkdtemp(prefix="sorv-install-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy2(PROGRAM, folder)
        shutil.copytree(os.path.join(BUILD_DIR, "engine"), os.path.join(folder, "engine"))
        program = Program(self.desktop, self.home, program=os.path.join(folder, "sorv-office"))
        self.programs.append(program)
        window = self.main_window()
        text = self.desktop.wait_for_text(window, "could not start", self.home.root)
        self.assertShows("sorv-node", text)
        self.assertEqual(self.home.events("start"), [])
        started = time.monotonic()
        self.assertEqual(program.stop(), 0)
        self.assertLess(time.monotonic() - started, 2.5, "nothing to stop")


class EngineStopTest(ProgramTest):

    def stop_and_time(self, program):
        started = time.monotonic()
        self.assertEqual(program.stop(20), 0)
        return time.monotonic() - started

    def test_prompt_engine_ends_by_itself(self):
        program = self.start()
        self.main_window()
        self.wait_for_office()
        took = self.stop_and_time(program)
        self.assertLess(took, 2.5)
        exit_event, = self.home.events("exit")
        self.assertEqual(exit_event["code"], 0)
        self.assertEqual(len(self.home.events("stdin-closed")), 1)

    def test_engine_that_ignores_its_input_is_killed_after_three_seconds(self):
        program = self.start(SORV_DEMO_IGNORE_STDIN_CLOSE="1")
        self.main_window()
        self.wait_for_office()
        pid = self.home.events("start")[0]["pid"]
        took = self.stop_and_time(program)
        self.assertGreaterEqual(took, 2.9)
        self.assertLess(took, 6.0)
        self.assertEqual(len(self.home.events("stdin-closed")), 1)
        self.assertEqual(self.home.events("exit"), [], "killed, not ended by itself")
        wait_until(lambda: not os.path.exists(f"/proc/{pid}") or _zombie(pid), 5, what="the engine to be gone")

    def test_a_stop_while_the_engine_announces_stops_the_engine_and_exits_cleanly(self):
        # The stop lands shortly before, at or after the announcement, so
        # that the watcher hands the office address to the window while the
        # event loop ends or has ended. Every fourth engine ignores the close
        # of its input and must be killed.
        announce_after_ms = 300
        for round in range(20):
            deaf = round % 4 == 3
            program = self.start(SORV_DEMO_ANNOUNCE_DELAY_MS=str(announce_after_ms),
                                 **({"SORV_DEMO_IGNORE_STDIN_CLOSE": "1"} if deaf else {}))
            wait_until(lambda: len(self.home.events("listening")) == round + 1, 30, interval=0.005,
                       what="the engine to listen")
            time.sleep((announce_after_ms + (round % 5 - 2) * 20) / 1000)
            self.assertEqual(program.stop(20), 0, f"round {round}: {program.log()[-2000:]}")
            self.programs.remove(program)
            pid = self.home.events("start")[round]["pid"]
            wait_until(lambda: not os.path.exists(f"/proc/{pid}") or _zombie(pid), 5,
                       what=f"the engine of round {round} to be gone")


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(")")[-1].split()[0] == "Z"
    except FileNotFoundError:
        return True


if __name__ == "__main__":
    unittest.main()
