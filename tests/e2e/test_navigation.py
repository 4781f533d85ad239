"""Where navigations of window "main" and of tabs go, whatever starts them.

The probe page (demo/engine/probe.js) stands in for the office. For each row
it holds a request of its own open, tries to leave by the row's starter, and
then moves a frame of its own to a marker address; once the engine sees that
marker, the web engine has decided the attempt. The engine then lets the held
request finish: a page that is still there, at its old address and with that
request alive, was never left and nothing was requested for it.
"""
import json
import unittest
import urllib.request

from harness import ProgramTest, wait_until

OUTSIDE = "http://localhost:{port}/probe/landed?row={row}"
OFFICE_HOST_HTTPS = "https://127.0.0.1:{port}/probe/landed?row={row}"
LOCAL_HOST = "http://sorv.localhost:{port}/probe/landed?row={row}"
MAIL = "mailto:row{row}@example.test"
SETTINGS = "ms-settings:display"
MINIMIZE = "sorv://bridge/plugin%3Awindow%7Cminimize"
HANDED, SILENT = True, False


class ProbeTest(ProgramTest):

    def probe(self, channel, command, **args):
        body = json.dumps({"command": command, "args": args}).encode()
        request = urllib.request.Request(self.office_url() + f"probe/invoke?channel={channel}", data=body,
                                         method="POST")
        with urllib.request.urlopen(request, timeout=60) as response:
            answer = json.loads(response.read())
        self.assertIn("ok", answer, f"the probe answered {answer} to {command} {args}")
        return answer["ok"]

    def probe_ready(self, channel):
        return wait_until(lambda: [e for e in self.home.page_events("probe-ready") if e["channel"] == channel], 30,
                          what=f"the probe page in {channel}")[-1]

    def port(self):
        return self.office_url().rsplit(":", 1)[1].rstrip("/")

    def requested(self, path_start):
        return [e["path"] for e in self.home.events("request") if e["path"].startswith(path_start)]

    def run_rows(self, channel, rows, after_row=lambda row, starter, address: None):
        """Runs each (starter, address template, handed over) row; answers what
        the opener should have been given, in order."""
        ready = self.probe_ready(channel)
        port = self.port()
        expected = []
        for row, (starter, template, handed) in enumerate(rows):
            address = template.format(port=port, row=row)
            what = f"row {row}: {starter} to {address}"
            self.probe(channel, "attempt", id=str(row), starter=starter, address=address)
            if starter == "redirect":
                # The redirect comes back from the engine in its own time; once it has been
                # sent, a marker asked for afterwards follows its decision.
                wait_until(lambda: self.requested(f"/probe/redirect?id={row}&"), 20, what=f"the redirect of {what}")
                self.probe(channel, "mark", id=str(row))
            wait_until(lambda: self.requested(f"/probe/mark?id={row}"), 20, what=f"the marker of {what}")
            if starter == "redirect":
                # A redirect answers an address that the filter let through, and the page's
                # own requests stopped when that navigation began: only the page is left to ask.
                after = self.probe(channel, "href")
            else:
                with urllib.request.urlopen(urllib.request.Request(
                        self.office_url() + f"probe/release?id={row}", data=b"", method="POST"), timeout=20):
                    pass
                after, = wait_until(lambda: [e for e in self.home.page_events("probe-held")
                                             if e["channel"] == channel and e["id"] == str(row)], 20,
                                    what=f"the page after {what}")
                self.assertEqual(after["outcome"], "settled: released", f"the held request after {what}")
            self.assertEqual(after["page"], ready["page"], f"the same page answers after {what}")
            self.assertEqual(after["href"], ready["href"], f"the page's address after {what}")
            if handed:
                expected.append(address)
            wait_until(lambda: len(self.home.opened()) >= len(expected), 10, what=f"the opener after {what}")
            self.assertEqual(self.home.opened(), expected, what)
            after_row(row, starter, address)
        return expected


class MainWindowNavigationTest(ProbeTest):

    def test_refused_navigations_leave_the_office_where_it_was(self):
        self.start(SORV_DEMO_OFFICE_PATH="/probe/page?channel=main")
        window = self.main_window()
        rows = [
            # A script without a gesture, for every kind of address.
            ("timer", OUTSIDE, HANDED),
            ("timer", OFFICE_HOST_HTTPS, HANDED),
            ("timer", MAIL, HANDED),
            ("timer", SETTINGS, HANDED),
            ("timer", "about:blank", SILENT),
            ("timer", "data:text/html,<p>replaced</p>", SILENT),
            ("timer", "page-blob", SILENT),
            ("timer", "file:///etc/hosts", SILENT),
            ("timer", "ftp://example.test/", SILENT),
            ("timer", LOCAL_HOST, SILENT),
            ("timer", MINIMIZE, SILENT),
            # After an await, which drops any gesture.
            ("await", MAIL, HANDED),
            ("await", OFFICE_HOST_HTTPS, HANDED),
            ("await", "about:blank", SILENT),
            # A form posted to the top frame.
            ("form", OUTSIDE, HANDED),
            ("form", OFFICE_HOST_HTTPS, HANDED),
            ("form", MINIMIZE, SILENT),
            # A meta refresh.
            ("meta", OUTSIDE, HANDED),
            ("meta", "about:blank", SILENT),
            # window.open, which opens no window here.
            ("open", MAIL, HANDED),
            ("open", SETTINGS, HANDED),
            ("open", OUTSIDE, HANDED),
            ("open", "about:blank", SILENT),
            ("open", "http://127.0.0.1:{port}/probe/landed?row={row}", SILENT),
            # A frame of the office's own origin moves the top frame.
            ("frame", OUTSIDE, HANDED),
            ("frame", "about:blank", SILENT),
            # A link with a target, followed by script.
            ("link", MAIL, HANDED),
            ("link", "ftp://example.test/", SILENT),
            ("blank-link", OUTSIDE, HANDED),
            ("blank-link", MAIL, HANDED),
            # An HTTP redirect from the office's own server.
            ("redirect", OUTSIDE, HANDED),
            ("redirect", MAIL, HANDED),
            ("redirect", LOCAL_HOST, SILENT),
        ]
        self.run_rows("main", rows)

        ready = self.probe_ready("main")
        self.assertEqual(self.probe("main", "href"), {"href": ready["href"], "page": ready["page"]})
        self.assertEqual(self.requested("/probe/landed"), [], "no refused address was requested")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.desktop.window_state(window),
                         "the bridge's address ran no command")
        self.assertEqual(self.desktop.windows_named("SORV Office"), [window], "window.open opened no window")

    def test_frames_of_every_kind_still_load_inside_the_office(self):
        self.start(SORV_DEMO_OFFICE_PATH="/probe/page?channel=main")
        ready = self.probe_ready("main")
        frames = self.probe("main", "frames")
        self.assertEqual(frames["loaded"], ["about-blank", "blob", "data", "moves-itself", "other-origin",
                                            "redirected"])
        self.assertEqual(frames["href"], ready["href"])
        self.assertEqual(self.home.opened(), [])


class TabNavigationTest(ProbeTest):

    def setUp(self):
        super().setUp()
        self.start(SORV_DEMO_CONTROL="1")
        self.main_window()
        self.wait_for_office()
        self.tab_page = f"http://localhost:{self.port()}/probe/page?channel=tab"
        answer = self.invoke("browser_show", {"project": "probe", "url": self.tab_page, "x": 0, "y": 0,
                                              "w": 600, "h": 400})
        self.assertEqual(answer, {"ok": {"made": True, "tab": 1}})

    def test_refused_navigations_leave_the_tab_where_it_was(self):
        def tab_still_recorded(row, starter, address):
            tabs = self.invoke("browser_tabs", {"project": "probe"})["ok"]["tabs"]
            self.assertEqual(tabs[0]["url"], self.tab_page, f"the tab's address after {starter} to {address}")

        rows = [
            ("timer", MAIL, SILENT),
            ("await", "ftp://example.test/", SILENT),
            ("timer", "file:///etc/hosts", SILENT),
            ("meta", SETTINGS, SILENT),
            ("link", MAIL, SILENT),
            ("timer", "sorv://localhost/index.html", SILENT),
            ("timer", "sorv://bridge/update_state", SILENT),
            ("timer", LOCAL_HOST, SILENT),
        ]
        self.run_rows("tab", rows, after_row=tab_still_recorded)
        self.assertEqual(self.requested("/probe/landed"), [])

    def test_a_tab_cannot_take_the_programs_own_pages(self):
        self.probe_ready("tab")
        self.assertEqual(self.probe("tab", "appPages"), {"image": "refused"})


if __name__ == "__main__":
    unittest.main()
