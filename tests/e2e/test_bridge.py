"""The command bridge seen from the office page: what it admits, how it
answers, and the window operations it carries out on window "main"."""
import json
import os
import subprocess
import time
import unittest

from harness import ProgramTest, wait_until


def check(name, command, args=None):
    return {"name": name, "command": command, "args": {} if args is None else args}


class BridgeTest(ProgramTest):

    def run_checks(self, *checks, **extra_env):
        self.start(SORV_DEMO_CHECKS=json.dumps(list(checks)), **extra_env)
        window = self.main_window()
        wait_until(lambda: self.home.page_events("checks-done"), 30, what="the page's checks")
        return window, {event["check"]: event for event in self.home.page_events("check")}

    def test_office_page_calls_commands_and_window_operations(self):
        window, results = self.run_checks(
            check("state", "update_state"),
            check("check", "update_check"),
            check("restart", "update_restart"),
            check("maximized", "plugin:window|is_maximized"),
            check("unknown", "no_such_command"),
            check("app", "plugin:app|version"),
            check("title", "plugin:window|set_title", {"title": "x"}),
            check("badge", "plugin:window|set_badge_count", {"count": "many"}),
            check("minimize", "plugin:window|minimize"))

        state = results["state"]["ok"]
        self.assertEqual(list(state), ["current", "enabled", "phase"], "keys in sorted order")
        self.assertEqual(state["current"], "2.5.2")
        self.assertEqual(state["phase"], {"state": "idle"})
        self.assertIsInstance(state["enabled"], bool)
        self.assertEqual(results["check"]["ok"], state["enabled"])
        self.assertIs(results["restart"]["ok"], False)
        self.assertIs(results["maximized"]["ok"], False)
        self.assertEqual(results["unknown"]["error"], "Command no_such_command not allowed by ACL")
        self.assertEqual(results["app"]["error"], "Command plugin:app|version not allowed by ACL")
        self.assertEqual(results["title"]["error"], "Command plugin:window|set_title not allowed by ACL")
        self.assertIn("`count`", results["badge"]["error"])
        self.assertIn("plugin:window|set_badge_count", results["badge"]["error"])
        self.assertIsNone(results["minimize"]["ok"])
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.desktop.window_state(window), 5,
                   what="window \"main\" minimized by the page")

    def test_maximize_reads_back(self):
        _, results = self.run_checks(
            check("toggle", "plugin:window|toggle_maximize"),
            check("wait", "update_state"),
            check("maximized", "plugin:window|is_maximized"))
        self.assertIsNone(results["toggle"]["ok"])
        # The window manager maximizes in its own time; read it once more if need be.
        if results["maximized"]["ok"] is not True:
            time.sleep(0.5)
        window = self.main_window()
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in self.desktop.window_state(window), 5,
                   what="window \"main\" maximized by the page")

    def test_badge_count_goes_out_as_the_launcher_entry_signal(self):
        signals = os.path.join(self.home.root, "signals.txt")
        with open(signals, "w") as out:
            monitor = subprocess.Popen(["dbus-monitor", "--address", self.desktop.bus_address,
                                        "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
                                       stdout=out, stderr=subprocess.DEVNULL)
        self.addCleanup(monitor.wait)
        self.addCleanup(monitor.terminate)
        time.sleep(0.5)
        _, results = self.run_checks(check("seven", "plugin:window|set_badge_count", {"count": 7}),
                                     check("clear", "plugin:window|set_badge_count", {}))
        self.assertIsNone(results["seven"]["ok"])
        self.assertIsNone(results["clear"]["ok"])

        def seen():
            with open(signals) as text:
                return text.read()
        text = wait_until(lambda: seen().count("member=Update") >= 2 and seen(), 10, what="two Update signals")
        first, second = text.split("member=Update")[1:3]
        self.assertIn('string "application://dev.sorv.office.desktop"', first)
        self.assertIn("int64 7", first)
        self.assertRegex(first, r'"count-visible"\s+variant\s+boolean true')
        self.assertRegex(second, r'"count-visible"\s+variant\s+boolean false')

    def test_close_ends_the_program_and_stops_the_engine(self):
        # The page goes with its window, so the close is seen as the program's end.
        program = self.start(SORV_DEMO_CHECKS=json.dumps([check("close", "plugin:window|close")]))
        self.main_window()
        self.assertEqual(program.wait(30), 0)
        self.assertEqual(len(self.home.events("stdin-closed")), 1)

    def test_frame_from_another_origin_is_refused(self):
        self.start(SORV_DEMO_FRAME_HOST="localhost")
        self.main_window()
        # The frame's origin is the engine's own server under the name localhost.
        frame = wait_until(lambda: self.home.page_events("frame-check"), 30, what="the frame's call")[0]
        self.assertTrue(frame["origin"].startswith("http://localhost:"))
        self.assertEqual(frame.get("answer"), {"error": "Command update_state not allowed by ACL"})


class ArgumentBodyTest(ProgramTest):
    """Bodies that the office page can post but no command expects."""

    def setUp(self):
        super().setUp()
        self.start(SORV_DEMO_CONTROL="1")
        self.wait_for_office()

    def test_a_lone_surrogate_becomes_the_replacement_character(self):
        # The page's JSON.stringify writes the lone half as an escape; the call
        # goes on with U+FFFD in its place, so both spellings name one project.
        self.assertEqual(self.invoke("browser_show", {"project": "p\ud800", "x": 0, "y": 0, "w": 50, "h": 50}),
                         {"ok": {"made": True, "tab": 1}})
        self.assertEqual(self.invoke("browser_tabs", {"project": "p\ufffd"})["ok"]["active"], 1)
        self.assertEqual(self.invoke("browser_tabs", {"project": "\udc00\ud83d\ude00"}),
                         {"ok": {"active": None, "tabs": []}})

    def test_a_body_above_the_limit_is_refused_and_the_bridge_goes_on(self):
        limit = 256 << 10
        envelope = len('{"project":""}')  # as the page's JSON.stringify writes it
        self.assertEqual(self.invoke("browser_tabs", {"project": "a" * (limit - envelope)}),
                         {"ok": {"active": None, "tabs": []}}, "a body of exactly the limit")
        self.assertEqual(self.invoke("browser_tabs", {"project": "a" * (limit - envelope + 1)}),
                         {"error": "the arguments of command browser_tabs are larger than 256 KiB"})
        self.assertEqual(self.invoke("browser_tabs", {"project": "a" * (16 << 20)}),
                         {"error": "the arguments of command browser_tabs are larger than 256 KiB"})
        self.assertEqual(self.invoke("browser_tabs", {"project": "a"}), {"ok": {"active": None, "tabs": []}})


if __name__ == "__main__":
    unittest.main()
