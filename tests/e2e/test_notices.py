"""Desktop notices: engine notices reach the session bus's notification
service while window "main" is in the background, the page can open the last
one when the window comes back, and the welcome notification shows once."""
import json
import subprocess
import time
import unittest
import urllib.request

import dbus

from harness import ProgramTest, wait_until


class NotificationService:
    """A stand-in notification server on the test's private bus that records every Notify call."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"],
                                        env=desktop.base_env(), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.bus = dbus.bus.BusConnection(desktop.bus_address)
        self.mock = wait_until(self._connect, 15, what="the notification service")

    def _connect(self):
        try:
            mock = dbus.Interface(self.bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
                                  "org.freedesktop.DBus.Mock")
            mock.GetCalls()
            return mock
        except dbus.exceptions.DBusException:
            return None

    def notifications(self):
        """(application, title, body) of every Notify call so far, in order."""
        return [(str(args[0]), str(args[3]), str(args[4]))
                for _, method, args in self.mock.GetCalls() if method == "Notify"]

    def close(self):
        self.bus.close()
        self.process.terminate()
        self.process.wait(5)


class NoticeTest(ProgramTest):

    def setUp(self):
        super().setUp()
        self.service = NotificationService(self.desktop)
        self.addCleanup(self.service.close)

    def office_url(self):
        return wait_until(lambda: self.home.events("listening"), 20, what="the engine")[0]["url"]

    def notify(self, notice):
        request = urllib.request.Request(self.office_url() + "api/notify", data=json.dumps(notice).encode(),
                                         method="POST")
        urllib.request.urlopen(request, timeout=10).close()

    def test_notice_in_the_background_notifies_and_opens_when_the_window_comes_back(self):
        self.start()
        window = self.main_window()
        self.wait_for_office()
        welcome = ("SORV Office", "SORV Office notifications are on",
                   "You'll hear here when a run needs your permission or finishes, while the office is in the "
                   "background.")
        wait_until(lambda: welcome in self.service.notifications(), 10, what="the welcome notification")

        self.desktop.xdotool("windowminimize", "--sync", window)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.desktop.window_state(window), 5, what="minimized")
        time.sleep(0.3)
        self.notify({"title": "Run finished", "body": "Agent <b> & co are done",
                     "open": {"root": "projects/alpha", "agent": "writer"}})
        wait_until(lambda: len(self.service.notifications()) == 2, 10, what="the notice's notification")
        self.assertEqual(self.service.notifications()[1],
                         ("SORV Office", "Run finished", "Agent &lt;b&gt; &amp; co are done"))
        self.assertEqual(self.home.page_events("sorvOpen"), [])

        self.desktop.xdotool("windowactivate", "--sync", window)
        opened = wait_until(lambda: self.home.page_events("sorvOpen"), 10, what="window.sorvOpen")
        self.assertEqual(opened[0]["target"], {"agent": "writer", "root": "projects/alpha"})

        # Once opened the notice is gone: focus again, nothing more.
        self.desktop.xdotool("windowminimize", "--sync", window)
        time.sleep(0.3)
        self.desktop.xdotool("windowactivate", "--sync", window)
        time.sleep(1.0)
        self.assertEqual(len(self.home.page_events("sorvOpen")), 1)

    def test_notice_while_the_window_has_the_focus_does_nothing(self):
        self.start()
        window = self.main_window()
        self.wait_for_office()
        self.desktop.xdotool("windowactivate", "--sync", window)
        wait_until(lambda: len(self.service.notifications()) == 1, 10, what="the welcome notification")
        self.notify({"title": "Run finished", "body": "quiet", "open": {"root": "r", "agent": "a"}})
        time.sleep(1.5)
        self.assertEqual(len(self.service.notifications()), 1)

    def test_welcome_shows_once_per_user(self):
        program = self.start()
        self.main_window()
        self.wait_for_office()
        wait_until(lambda: len(self.service.notifications()) == 1, 10, what="the welcome notification")
        self.assertEqual(program.stop(), 0)

        self.start()
        self.main_window()
        wait_until(lambda: len(self.home.page_events("loaded")) == 2, 30, what="the office again")
        time.sleep(1.0)
        self.assertEqual(len(self.service.notifications()), 1)


if __name__ == "__main__":
    unittest.main()
