"""Runs the program under a private Xvfb display and session bus, waits for
the office page, saves a screenshot of the screen and prints its path."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import BUILD_DIR, Desktop, Home, Program, wait_until  # noqa: E402


def main():
    desktop = Desktop()
    home = Home()
    program = Program(desktop, home)
    try:
        desktop.wait_for_window("SORV Office", 30)
        wait_until(lambda: home.page_events("loaded"), 60, what="the office page to load")
        time.sleep(1.0)
        shot = os.path.abspath(os.path.join(BUILD_DIR, "screenshot.png"))
        desktop.screenshot(shot)
        print(f"the office loaded; screenshot: {shot}")
    finally:
        program.stop()
        desktop.close()
        home.close()


if __name__ == "__main__":
    main()
