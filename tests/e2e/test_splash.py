"""The splash page as window "main" shows it while the engine starts."""
import json
import os
import subprocess
import time
import unittest

from harness import CONVERT, ProgramTest, wait_until

BACKGROUND = (0x0b, 0x10, 0x18)


def pixels(image, *points):
    """The RGB colour at each (x, y) of an image file."""
    spec = " ".join(f"%[pixel:p{{{x},{y}}}]" for x, y in points)
    out = subprocess.run([CONVERT, image, "-format", spec, "info:"], capture_output=True, text=True,
                         check=True).stdout
    colours = []
    for value in out.replace("srgb(", "(").replace("rgb(", "(").split(")")[:-1]:
        colours.append(tuple(int(float(part)) for part in value.strip(" (").split(",")[:3]))
    return colours


def near(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class SplashTest(ProgramTest):

    def splash_shot(self, width, height):
        """A screenshot of window "main" on the splash page at the given inner size."""
        if (width, height) != (1360, 860):
            os.makedirs(os.path.dirname(self.home.window_state_file), exist_ok=True)
            with open(self.home.window_state_file, "w") as state:
                json.dump({"main": {"x": 40, "y": 40, "width": width, "height": height, "maximized": False,
                                    "visible": True, "decorated": True, "fullscreen": False}}, state)
        self.start(SORV_DEMO_ANNOUNCE_DELAY_MS="60000")
        window = self.main_window()
        geometry = self.desktop.geometry(window)
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (width, height))
        shot = os.path.join(self.home.root, f"splash-{width}x{height}.png")
        self.desktop.wait_for_text(window, "Starting", self.home.root)
        time.sleep(0.5)
        self.desktop.screenshot(shot, window)
        return window, shot

    def test_poster_covers_the_first_size_and_the_status_sits_at_the_bottom(self):
        _, shot = self.splash_shot(1360, 860)
        corners = pixels(shot, (5, 5), (1354, 5), (5, 400), (1354, 400))
        for colour in corners:
            self.assertFalse(near(colour, BACKGROUND), f"poster expected, got {colour}")

        words = {text: (left, top, width, height) for text, left, top, width, height in
                 self.desktop.word_boxes(shot)}
        self.assertIn("Starting", words)
        status_bottom = words["Starting"][1] + words["Starting"][3]
        # The text block keeps 7 % of the height below it; an alert box with
        # room of its own would push the status line up by some 50 px.
        self.assertGreater(status_bottom, 860 - 0.07 * 860 - 12)
        self.assertLess(status_bottom, 860 - 0.07 * 860)

    def test_poster_shows_whole_with_dark_bands_in_a_narrow_window(self):
        _, shot = self.splash_shot(900, 700)
        # Fit whole: 900 × 506, placed at 30 % of the free height (58 px above).
        top_band, picture, right_edge = pixels(shot, (450, 20), (450, 200), (895, 200))
        self.assertTrue(near(top_band, BACKGROUND), f"dark band expected, got {top_band}")
        self.assertFalse(near(picture, BACKGROUND), f"poster expected, got {picture}")
        self.assertFalse(near(right_edge, BACKGROUND), "the poster spans the whole width")

    def test_failure_page_leaves_neither_poster_nor_gradient(self):
        self.start(SORV_DEMO_EXIT_BEFORE_ANNOUNCE="2")
        window = self.main_window()
        self.desktop.wait_for_text(window, "could not start", self.home.root)
        shot = self.desktop.screenshot(os.path.join(self.home.root, "failure.png"), window)
        for colour in pixels(shot, (5, 5), (1354, 5), (5, 430), (1354, 430), (5, 854), (1354, 854), (680, 100)):
            self.assertTrue(near(colour, BACKGROUND, 2), f"plain background expected, got {colour}")


if __name__ == "__main__":
    unittest.main()
