"""Window "main": its first appearance, the office, outside links, a second start."""
import os
import subprocess
import time
import unittest

from harness import ProgramTest, wait_until


class MainWindowTest(ProgramTest):

    def test_opens_at_its_first_size_then_shows_the_office(self):
        program = self.start()
        window = self.main_window()
        geometry = self.desktop.geometry(window)
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (1360, 860))
        loaded = self.wait_for_office()
        self.assertRegex(loaded["href"], r"^http://127\.0\.0\.1:\d+/$")

        start, = self.home.events("start")
        self.assertEqual(start["argv"][0], "dashboard")
        self.assertEqual(start["argv"][1:], ["--port", "0"])
        self.assertEqual(start["cwd"], self.home.home)
        self.assertEqual(start["env"], {"SORV_EXIT_WITH_STDIN": "1", "SORV_DESKTOP": "1"})
        self.assertEqual(program.stop(), 0)

    def test_outside_addresses_go_to_the_desktop_and_the_window_stays(self):
        self.start()
        window = self.main_window()
        self.wait_for_office()
        # The demo page's links are 200 x 60 blocks at top 120, left 40/280/520/760.
        for left in (40, 280, 520):
            self.desktop.xdotool("mousemove", "--window", window, str(left + 100), "150", "click", "1")
            time.sleep(0.3)
        opened = wait_until(lambda: len(self.home.opened()) >= 3 and self.home.opened(), 10,
                            what="the addresses at the desktop opener")
        self.assertEqual(opened, ["http://example.test/outside", "mailto:someone@example.test",
                                  "ms-settings:display"])
        self.assertEqual(self.home.page_events("pagehide"), [], "the office page stays")

        # A link on the office's own origin navigates inside the window.
        self.desktop.xdotool("mousemove", "--window", window, "860", "150", "click", "1")
        inside = wait_until(lambda: [e for e in self.home.page_events("loaded") if "/inside" in e["href"]], 10,
                            what="the inside page")
        self.assertTrue(inside[0]["href"].endswith("/inside?from=link#here"))
        self.assertEqual(len(self.home.opened()), 3)

    def test_second_start_hands_over_and_brings_main_back(self):
        first = self.start()
        window = self.main_window()
        self.wait_for_office()
        self.desktop.xdotool("windowminimize", "--sync", window)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.desktop.window_state(window), 5,
                   what="the window to be minimized")

        second = self.start()
        self.assertEqual(second.wait(10), 0)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.desktop.window_state(window), 10,
                   what="the window to come back")
        self.assertEqual(len(self.home.events("start")), 1, "the second start runs no engine")
        self.assertEqual(len(self.desktop.windows_named("SORV Office")), 1)
        self.assertIsNone(first.process.poll())

    def test_options_of_the_toolkit_change_nothing(self):
        # The program takes no options, GLib's own included: a first start
        # with one shows its window and starts the engine, and a second start
        # with them still hands over and brings window "main" back.
        options = ["--gapplication-service", "--help", "--display=:nowhere"]
        first = self.start(arguments=options)
        window = self.main_window()
        self.wait_for_office()
        self.desktop.xdotool("windowminimize", "--sync", window)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.desktop.window_state(window), 5,
                   what="the window to be minimized")

        second = self.start(arguments=options)
        self.assertEqual(second.wait(10), 0)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.desktop.window_state(window), 10,
                   what="the window to come back")
        self.assertEqual(len(self.home.events("start")), 1, "the second start runs no engine")
        self.assertIsNone(first.process.poll())
        self.assertEqual(first.stop(), 0)

    def test_a_restarted_program_waits_for_the_one_that_ends(self):
        # A restart starts the program again with the variable below set to
        # the old process; the new one must not hand itself over to it.
        old = self.start()
        self.main_window()
        self.wait_for_office()
        new = self.start(SORV_RESTART_OF=str(old.process.pid))
        time.sleep(2.0)
        self.assertIsNone(new.process.poll(), "the new program waits instead of handing over")
        self.assertEqual(old.stop(), 0)
        wait_until(lambda: len(self.home.page_events("loaded")) == 2, 30, what="the new program's office")
        self.assertEqual(len(self.home.events("start")), 2)
        self.assertEqual(new.stop(), 0)


class WindowStateTest(ProgramTest):

    def test_size_position_and_maximized_come_back(self):
        program = self.start()
        window = self.main_window()
        self.desktop.xdotool("windowsize", "--sync", window, "1000", "700")
        self.desktop.xdotool("windowmove", "--sync", window, "150", "90")
        time.sleep(0.5)
        moved = self.desktop.geometry(window)
        self.assertEqual(program.stop(), 0)

        program = self.start()
        window = self.main_window()
        geometry = wait_until(lambda: (lambda g: g if (g["WIDTH"], g["HEIGHT"]) == (1000, 700) else None)(
            self.desktop.geometry(window)), 10, what="the saved size")
        self.assertEqual((geometry["X"], geometry["Y"]), (moved["X"], moved["Y"]))

        subprocess.run(["wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"],
                       env=self.desktop.base_env(), check=True)
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in self.desktop.window_state(window), 10,
                   what="the window to be maximized")
        time.sleep(0.3)
        self.assertEqual(program.stop(), 0)

        self.start()
        window = self.main_window()
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in self.desktop.window_state(window), 10,
                   what="the window to come back maximized")

    def test_position_off_every_monitor_is_not_used(self):
        os.makedirs(os.path.dirname(self.home.window_state_file))
        with open(self.home.window_state_file, "w") as state:
            state.write('{"main":{"x":5000,"y":3000,"width":1100,"height":720,"maximized":false,'
                        '"visible":true,"decorated":true,"fullscreen":false}}')
        self.start()
        window = self.main_window()
        geometry = self.desktop.geometry(window)
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (1100, 720))
        self.assertLess(geometry["X"], 1920 - 64)
        self.assertLess(geometry["Y"], 1080 - 32)


if __name__ == "__main__":
    unittest.main()
