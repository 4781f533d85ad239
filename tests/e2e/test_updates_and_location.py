"""The update loop and the device location, seen from the office page."""
import json
import os
import subprocess
import time
import unittest

from harness import ProgramTest, wait_until

GEOCLUE_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "geoclue_template.py")


class UpdateLoopTest(ProgramTest):

    def test_a_check_on_request_runs_at_once_and_reports_its_failure(self):
        # The test machine reaches no update server: the check fails, and the
        # page reads the failure with the HTTP client's text.
        self.start(SORV_DEMO_CONTROL="1")
        self.main_window()
        self.wait_for_office()
        state = self.invoke("update_state")["ok"]
        self.assertIs(state["enabled"], True)
        self.assertEqual(state["phase"], {"state": "idle"})
        self.assertEqual(self.invoke("update_check"), {"ok": True})
        phase = wait_until(lambda: (lambda p: p if p["state"] == "failed" else None)(
            self.invoke("update_state")["ok"]["phase"]), 15, what="the failed check")
        self.assertEqual(sorted(phase), ["at", "message", "state"])
        self.assertTrue(phase["message"])
        self.assertAlmostEqual(phase["at"] / 1000, time.time(), delta=60)


class LocationTest(ProgramTest):

    def location_service(self, **parameters):
        """The stand-in GeoClue on the test's system bus."""
        service = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", GEOCLUE_TEMPLATE,
                                    "-p", json.dumps(parameters)],
                                   env=self.desktop.base_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(service.wait)
        self.addCleanup(service.terminate)
        env = dict(self.desktop.base_env(), DBUS_SESSION_BUS_ADDRESS=self.desktop.system_bus_address)
        wait_until(lambda: subprocess.run(["gdbus", "introspect", "--session", "--dest", "org.freedesktop.GeoClue2",
                                           "--object-path", "/org/freedesktop/GeoClue2/Manager"], env=env,
                                          capture_output=True).returncode == 0, 15, what="the location service")

    def test_a_position_is_rounded_and_posted(self):
        self.location_service(latitude=52.375, longitude=-4.8949)
        self.start()
        self.main_window()
        self.wait_for_office()
        posted = wait_until(lambda: self.home.events("location"), 15, what="the location post")[0]
        self.assertEqual(posted["body"], {"device": {"latitude": 52.38, "longitude": -4.89}})

    def test_refused_access_is_posted_as_denied(self):
        self.location_service(denied=True)
        self.start()
        self.main_window()
        self.wait_for_office()
        posted = wait_until(lambda: self.home.events("location"), 15, what="the location post")[0]
        self.assertEqual(posted["body"], {"deviceProblem": "denied"})

    def test_the_location_reaches_the_engine_after_the_office_loads(self):
        # No location service answers here: the engine hears of the problem.
        self.start()
        self.main_window()
        loaded = self.wait_for_office()
        posted = wait_until(lambda: self.home.events("location"), 15, what="the location post")[0]
        self.assertEqual(posted["body"], {"deviceProblem": "unavailable"})
        # The replay starts when the window is sent to the office, just after
        # the engine announced it (and logged so a moment after writing).
        announced = self.home.events("announced")[0]
        self.assertGreater(posted["t"], loaded["t"], "posted after the office loaded")
        self.assertGreaterEqual(posted["t"] - announced["t"], 1450, "posted by the replay, 1.5 s after the office")
        wait_until(lambda: self.home.page_events("device-location"), 10, what="the page's sorv-device-location event")


if __name__ == "__main__":
    unittest.main()
