"""The browser panel driven from the office page: tabs inside window "main",
links and popups opened from tabs, and each project's cookies."""
import os
import time
import unittest
import urllib.parse

from harness import ProgramTest, wait_until
from test_splash import near, pixels

MAGENTA = (255, 0, 255)
CYAN = (0, 255, 255)
PALE = (0xd8, 0xe6, 0xf5)  # the demo page's own tab


class BrowserTest(ProgramTest):

    def setUp(self):
        super().setUp()
        self.start(SORV_DEMO_CONTROL="1")
        self.window = self.main_window()
        self.wait_for_office()
        self.site = self.office_url().replace("127.0.0.1", "localhost") + "site/"

    def ok(self, command, **args):
        answer = self.invoke(command, args)
        self.assertIn("ok", answer, f"{command} {args} answered {answer}")
        return answer["ok"]

    def colour_at(self, x, y):
        shot = self.desktop.screenshot(os.path.join(self.home.root, f"shot-{time.monotonic_ns()}.png"), self.window)
        return pixels(shot, (x, y))[0]

    def wait_for_colour(self, x, y, colour, present=True):
        wait_until(lambda: near(self.colour_at(x, y), colour, 12) == present, 15,
                   what=f"{'colour' if present else 'no colour'} {colour} at {x},{y}")

    def site_loaded(self, title):
        return wait_until(lambda: [e for e in self.home.page_events("site-loaded") if e["title"] == title], 20,
                          what=f"the page {title!r} in a tab")[0]

    def test_a_tab_is_shown_placed_hidden_and_closed(self):
        address = self.site + "page?title=Alpha&color=%23ff00ff"
        self.assertEqual(self.ok("browser_show", project="alpha", url=address, x=300, y=200, w=500, h=300),
                         {"made": True, "tab": 1})
        self.site_loaded("Alpha")
        tabs = wait_until(lambda: (lambda t: t if t["tabs"] and t["tabs"][0]["title"] == "Alpha" else None)(
            self.ok("browser_tabs", project="alpha")), 10, what="the tab's title")
        self.assertEqual(tabs, {"active": 1, "tabs": [{"loading": False, "tab": 1, "title": "Alpha", "url": address}]})
        self.wait_for_colour(450, 350, MAGENTA)
        self.assertFalse(near(self.colour_at(150, 150), MAGENTA, 12))

        # The tab's page cannot call the program's commands.
        bridge = wait_until(lambda: self.home.page_events("site-bridge"), 10, what="the tab's bridge call")[0]
        self.assertEqual(bridge["answer"], {"error": "Command update_state not allowed by ACL"})

        self.assertEqual(self.ok("browser_show", project="alpha", x=0, y=0, w=200, h=100), {"made": False, "tab": 1})
        # Sampled left of the page's link and button, which start 20 px in.
        self.wait_for_colour(10, 95, MAGENTA)
        self.wait_for_colour(450, 350, MAGENTA, present=False)
        self.assertIsNone(self.ok("browser_bounds", project="alpha", x=600, y=500, w=100, h=100))
        self.wait_for_colour(605, 595, MAGENTA)

        self.assertIsNone(self.ok("browser_hide"))
        self.wait_for_colour(605, 595, MAGENTA, present=False)
        self.assertEqual(self.ok("browser_close_tab", project="alpha", tab=1), {"active": None})
        self.assertEqual(self.ok("browser_tabs", project="alpha"), {"active": None, "tabs": []})
        self.assertEqual(self.invoke("browser_go", {"project": "alpha", "to": "back"}),
                         {"error": "The browser is not open."})

    def test_links_open_tabs_and_sized_requests_open_popups(self):
        self.ok("browser_show", project="beta", url=self.site + "page?title=Beta", x=0, y=0, w=700, h=500)
        self.site_loaded("Beta")
        self.wait_for_colour(400, 300, MAGENTA)

        # The page's target="_blank" link: a new tab behind the clicked one, at its place.
        self.desktop.xdotool("mousemove", "--window", self.window, "100", "40", "click", "1")
        self.site_loaded("Linked")
        tabs = wait_until(lambda: (lambda t: t if len(t["tabs"]) == 2 else None)(
            self.ok("browser_tabs", project="beta")), 10, what="the linked tab")
        self.assertEqual(tabs["active"], 2)
        self.assertEqual([tab["tab"] for tab in tabs["tabs"]], [1, 2])
        self.wait_for_colour(400, 300, CYAN)

        # Back to the first tab, then its button asks for a sized window: a popup.
        self.assertEqual(self.ok("browser_show", project="beta", tab=1, x=0, y=0, w=700, h=500),
                         {"made": False, "tab": 1})
        self.wait_for_colour(400, 300, MAGENTA)
        self.desktop.xdotool("mousemove", "--window", self.window, "100", "100", "click", "1")
        popup = self.desktop.wait_for_window("Sign-in page", 20)
        geometry = self.desktop.geometry(popup)
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (420, 320))
        self.assertEqual(len(self.ok("browser_tabs", project="beta")["tabs"]), 2, "popups are no tabs")
        self.ok("browser_hide")
        self.assertTrue(self.desktop.windows_named("Sign-in page", visible_only=True), "hiding tabs leaves popups")

    def test_the_demo_pages_panel_opens_its_address_in_a_tab_over_its_box(self):
        # The panel's address field starts at 480,360 of the page; Enter opens
        # the address it holds, the engine's own pale page, over the box below.
        self.desktop.xdotool("mousemove", "--window", self.window, "500", "372", "click", "1")
        self.desktop.xdotool("key", "Return")
        self.site_loaded("A demo tab")
        self.wait_for_colour(900, 616, PALE)
        self.assertFalse(near(self.colour_at(300, 616), PALE, 12), "the tab stays inside the panel")
        self.assertEqual(self.ok("browser_tabs", project="demo")["active"], 1)

    def test_sized_requests_from_a_frame_open_popups_of_the_engines_size(self):
        # The opener is a frame of another origin filling the tab; a click on it asks
        # for a window. A dimension left out takes the web engine's value: the
        # height or width of the window that holds the opener.
        main = self.desktop.geometry(self.window)
        rows = [("width=360", "Width only", (360, main["HEIGHT"])),
                ("height=280", "Height only", (main["WIDTH"], 280)),
                ("width=380,height=260,left=30,top=40", "Both", (380, 260))]
        for number, (features, title, size) in enumerate(rows, start=1):
            opener = self.office_url() + "probe/opener?" + urllib.parse.urlencode(
                {"features": features, "title": title})
            framed = self.site.replace("site/", "probe/framed?src=") + urllib.parse.quote(opener, safe="")
            self.ok("browser_show", project="framed", url=framed, x=0, y=0, w=600, h=400)
            wait_until(lambda: len(self.home.page_events("probe-opener-ready")) == number, 20,
                       what=f"the opener frame for {features}")
            self.desktop.xdotool("mousemove", "--window", self.window, "300", "200", "click", "1")
            popup = self.desktop.wait_for_window(title, 20)
            geometry = self.desktop.geometry(popup)
            self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), size, features)
        self.assertEqual(len(self.ok("browser_tabs", project="framed")["tabs"]), 1, "no request became a tab")

    def test_cookies_belong_to_their_project(self):
        origin = self.site.replace("site/", "")
        self.ok("browser_show", project="alpha", url=self.site + "cookie?name=flavour&value=lemon",
                x=0, y=0, w=300, h=200)
        self.site_loaded("cookie flavour")
        cookies = self.ok("browser_cookies", project="alpha", url=origin)
        self.assertEqual(len(cookies), 1, cookies)
        cookie = cookies[0]
        self.assertEqual(list(cookie), ["domain", "expires", "httpOnly", "name", "path", "sameSite", "secure", "value"])
        self.assertEqual((cookie["name"], cookie["value"], cookie["path"]), ("flavour", "lemon", "/"))
        self.assertEqual(cookie["domain"], "localhost")
        self.assertEqual(cookie["sameSite"], "Lax")
        self.assertIs(cookie["httpOnly"], False)
        self.assertAlmostEqual(cookie["expires"], time.time() + 3600, delta=120)

        self.ok("browser_show", project="gamma", url=self.site + "page?title=Gamma", x=0, y=0, w=300, h=200)
        self.site_loaded("Gamma")
        self.assertEqual(self.ok("browser_cookies", project="gamma", url=origin), [])

        self.assertEqual(self.invoke("browser_cookies", {"project": "alpha", "url": "two words"}),
                         {"error": "That is not a web address."})
        self.assertEqual(self.invoke("browser_cookies", {"project": "nobody", "url": origin}),
                         {"error": "The browser is not open."})
        self.assertEqual(self.invoke("browser_snapshot", {"project": "alpha"}),
                         {"error": "Pictures of the page are not available on this system."})
        missing = self.invoke("browser_go", {"project": "alpha"})
        self.assertIn("`to`", missing["error"])
        self.assertIn("browser_go", missing["error"])

        self.assertEqual(self.ok("browser_forget", project="alpha", host=" .LOCALHOST "), 1)
        wait_until(lambda: self.ok("browser_cookies", project="alpha", url=origin) == [], 10,
                   what="the cookie to be deleted")

    def test_a_profile_folder_blocked_by_a_file_fails_the_show_alone(self):
        browser = os.path.join(self.home.home, ".local", "share", "dev.sorv.office", "browser")
        for project, path in (("first", browser), ("second", os.path.join(browser, project_key("second")))):
            with self.subTest(blocked=os.path.relpath(path, os.path.dirname(browser))):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as file:
                    file.write("not a folder")
                page = self.site + "page?title=" + project
                self.assertEqual(self.invoke("browser_show", {"project": project, "url": page,
                                                              "x": 0, "y": 0, "w": 300, "h": 200}),
                                 {"error": "The project's profile folder cannot be made."})
                self.assertEqual(self.ok("browser_tabs", project=project)["active"], 1, "the number stays")
                os.remove(path)
                self.assertEqual(self.ok("browser_show", project=project, url=page, x=0, y=0, w=300, h=200),
                                 {"made": True, "tab": 1})
                self.site_loaded(project)
                self.assertTrue(os.path.isdir(os.path.join(browser, project_key(project))))

    def test_cookie_calls_racing_the_close_of_their_tab_all_answer(self):
        origin = self.site.replace("site/", "")
        for round in range(100):
            made = self.ok("browser_show", project="racer", url=self.site + "cookie?name=n&value=v",
                           x=0, y=0, w=300, h=200)
            cookies = ("browser_cookies", {"project": "racer", "url": origin})
            forget = ("browser_forget", {"project": "racer", "host": "localhost"})
            close = ("browser_close_tab", {"project": "racer", "tab": made["tab"]})
            # The close goes first in every other round, so that the reads
            # meet a web view that is already going.
            calls = [cookies, forget, close] if round % 2 == 0 else [close, cookies, forget]
            answers = self.invoke_together(calls, timeout=10)
            for (command, _), answer in zip(calls, answers):
                self.assertTrue("ok" in answer or "error" in answer, f"round {round}: {command} gave {answer}")
                self.assertLess(answer["ms"], 2000, f"round {round}: {command} answered late: {answer}")
        self.assertIn("state", self.ok("update_state")["phase"])
        self.assertEqual(self.ok("browser_tabs", project="racer"), {"active": None, "tabs": []})
        self.ok("browser_show", project="racer", url=self.site + "cookie?name=last&value=read", x=0, y=0, w=300,
                h=200)
        wait_until(lambda: [c for c in self.ok("browser_cookies", project="racer", url=origin)
                            if (c["name"], c["value"]) == ("last", "read")], 20, what="the last cookie")


def project_key(project):
    """The key that names a project's profile folder: FNV-1a, 64 bits, in hexadecimal."""
    value = 0xcbf29ce484222325
    for byte in project.encode():
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return f"{value:016x}"


class CookiePersistenceTest(ProgramTest):

    def test_a_projects_cookies_outlast_the_run(self):
        for run in range(2):
            program = self.start(SORV_DEMO_CONTROL="1")
            self.main_window()
            wait_until(lambda: len(self.home.page_events("loaded")) == run + 1, 30, what="the office")
            url = [e for e in self.home.events("listening")][-1]["url"].replace("127.0.0.1", "localhost")
            page = "site/cookie?name=kept&value=yes" if run == 0 else "site/page?title=Again"
            answer = self.invoke_at(url, "browser_show",
                                    {"project": "keeper", "url": url + page, "x": 0, "y": 0, "w": 300, "h": 200})
            self.assertIn("ok", answer)
            wait_until(lambda: len(self.home.page_events("site-loaded")) == run + 1, 20, what="the tab")
            cookies = self.invoke_at(url, "browser_cookies", {"project": "keeper", "url": url})["ok"]
            self.assertEqual([(c["name"], c["value"]) for c in cookies], [("kept", "yes")])
            self.assertEqual(program.stop(), 0)
            self.programs.remove(program)

    def invoke_at(self, office, command, args):
        import json
        import urllib.request
        body = json.dumps({"command": command, "args": args}).encode()
        request = urllib.request.Request(office.replace("localhost", "127.0.0.1") + "api/control/invoke",
                                         data=body, method="POST")
        with urllib.request.urlopen(request, timeout=60) as response:
            return json.loads(response.read())


if __name__ == "__main__":
    unittest.main()
