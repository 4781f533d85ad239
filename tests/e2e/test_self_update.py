"""Real updates against a local HTTPS server with a certificate authority of the
test's own, signed with the minisign tool (tests/data/updates).

The program must have been built with SORV_UPDATE_TEST_SEAM, which lets its
environment point the updater at this server, key and authority, with short
bounds; scripts/test builds it so.
"""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import ProgramTest, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "data", "updates")
SERVER = os.path.join(HERE, "..", "support", "tls_test_server.py")
FOLDER_PREFIX = "sorv-update-"


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def fixture_base64(name):
    return base64.b64encode(fixture(name)).decode()


MISSING_VERSION = ("The update signature does not specify the version it was signed for, which "
                   "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
                   "`requireSignedVersion`.")
SIGNED_BELOW = ("The update was signed for version 2.6.0 but the update endpoint announced version 2.7.0. The "
                "endpoint response may have been tampered with to force installing a different release.")
NOT_HTTPS = "The configured updater endpoint must use a secure protocol like `https`."
# The HTTP client's own texts, as libcurl words them.
REDIRECTED_TO_HTTP = 'fetching the update manifest failed: Protocol "http" not supported or disabled in libcurl'
NO_HANDSHAKE = "fetching the update manifest failed: SSL connection timeout"
NO_ANSWER = "fetching the update manifest failed: Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds"


@unittest.skipUnless(os.environ.get("SORV_E2E_UPDATE_TEST_SEAM") == "ON",
                     "the program was built without SORV_UPDATE_TEST_SEAM")
class SelfUpdateTest(ProgramTest):

    @classmethod
    def setUpClass(cls):
        cls.served = tempfile.mkdtemp(prefix="sorv-e2e-update-server-")
        files = os.path.join(cls.served, "files")
        os.makedirs(files)
        for name in ("setup-2.6.0.exe", "setup-2.6.0-tampered.exe", "setup-2.6.0.zip"):
            shutil.copy(os.path.join(FIXTURES, name), files)
        cls.authority = os.path.join(cls.served, "authority.pem")
        cls.server = subprocess.Popen(["/usr/bin/python3", SERVER, files, os.path.join(cls.served, "requests.log"),
                                       cls.authority], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ports = json.loads(cls.server.stdout.readline())
        cls.port, cls.silent_port = ports["port"], ports["silent_port"]

    @classmethod
    def tearDownClass(cls):
        cls.server.stdin.close()  # the server ends with its input
        cls.server.wait(10)
        shutil.rmtree(cls.served, ignore_errors=True)

    def https(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def publish(self, case, manifest):
        """The manifest at /files/CASE/office/latest.json; gives its path."""
        folder = os.path.join(self.served, "files", case, "office")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "latest.json"), "w") as f:
            json.dump(manifest, f)
        return f"/files/{case}/office/latest.json"

    def release(self, case, package, signature, version="2.6.0"):
        return self.publish(case, {"version": version, "notes": "Faster start.", "pub_date": "2026-05-01T12:00:00Z",
                                   "platforms": {"windows-x86_64": {"url": self.https("/files/" + package),
                                                                    "signature": fixture_base64(signature)}}})

    def start_updating(self, case, endpoint, **extra_env):
        """The program with its updater on endpoint; the first check runs at once.
        Each case's program starts with the engine's log and the opener's log empty."""
        for log in (self.home.engine_log, self.home.opened_log):
            if os.path.exists(log):
                os.remove(log)
        temporary = os.path.join(self.home.root, "tmp-" + case)
        os.makedirs(temporary)
        env = dict(SORV_DEMO_CONTROL="1", TMPDIR=temporary, SORV_TEST_UPDATE_ENDPOINT=endpoint,
                   SORV_TEST_UPDATE_PUBLIC_KEY=fixture_base64("release.pub"),
                   SORV_TEST_UPDATE_AUTHORITIES=self.authority, SORV_TEST_UPDATE_FIRST_WAIT_MS="0",
                   SORV_TEST_UPDATE_CONNECT_SECONDS="1", SORV_TEST_UPDATE_STALL_SECONDS="1")
        env.update(extra_env)
        return self.start(**env), temporary

    def update_folders(self, temporary):
        return [name for name in os.listdir(temporary) if name.startswith(FOLDER_PREFIX)]

    def test_a_good_update_hands_the_installer_over_and_the_program_exits(self):
        cases = [
            ("exe", "setup-2.6.0.exe", "setup-2.6.0.exe.minisig", "installer.exe", fixture("setup-2.6.0.exe")),
            ("legacy", "setup-2.6.0.exe", "setup-2.6.0.exe.legacy.minisig", "installer.exe",
             fixture("setup-2.6.0.exe")),
            ("zip", "setup-2.6.0.zip", "setup-2.6.0.zip.minisig", "SORV Office Setup 2.6.0.exe",
             b"MZ\x90\x00 SORV Office 2.6.0 installer, unpacked from its archive\n"),
        ]
        for case, package, signature, installer_name, installer in cases:
            with self.subTest(case):
                program, temporary = self.start_updating(case, self.https(self.release(case, package, signature)))
                self.assertEqual(program.wait(60), 0, program.log())
                opened = wait_until(self.home.opened, 10, what="the installer at the desktop opener")
                self.assertEqual(len(opened), 1, opened)
                folder, = self.update_folders(temporary)
                self.assertEqual(opened[0], os.path.join(temporary, folder, "installer", installer_name))
                with open(opened[0], "rb") as f:
                    self.assertEqual(f.read(), installer)
                self.assertEqual(os.listdir(os.path.join(temporary, folder)), ["installer"],
                                 "the package itself is gone once the installer is out")

    def test_each_refusal_ends_in_its_phase_and_never_in_the_hand_off(self):
        exe_signature = "setup-2.6.0.exe.minisig"
        cases = [
            # case, endpoint, the phase's state and message
            ("tampered", self.https(self.release("tampered", "setup-2.6.0-tampered.exe", exe_signature)),
             "failed", "the update package does not match its signature"),
            ("other-key", self.https(self.release("other-key", "setup-2.6.0.exe", "setup-2.6.0.exe.other-key.minisig")),
             "failed", "the update was signed with key EBD869F5E311CA91, not with the updater's key F6861906D2A02012"),
            ("no-version", self.https(self.release("no-version", "setup-2.6.0.exe",
                                                   "setup-2.6.0.exe.no-version.minisig")),
             "failed", MISSING_VERSION),
            ("signed-below", self.https(self.release("signed-below", "setup-2.6.0.exe", exe_signature, "2.7.0")),
             "failed", SIGNED_BELOW),
            ("older", self.https(self.release("older", "setup-2.6.0.exe", exe_signature, "2.5.1")), "upToDate", None),
            ("over-http", f"http://127.0.0.1:{self.port}" + self.release("over-http", "setup-2.6.0.exe", exe_signature),
             "failed", NOT_HTTPS),
            ("redirected", self.https("/to-plain-http" + self.release("redirected", "setup-2.6.0.exe", exe_signature)),
             "failed", REDIRECTED_TO_HTTP),
            # The shipped bounds (30 s to connect, 120 s of silence) would outlast the wait below.
            ("no-handshake", f"https://127.0.0.1:{self.silent_port}/office/latest.json", "failed", NO_HANDSHAKE),
            ("no-answer", self.https("/silent/office/latest.json"), "failed", NO_ANSWER),
        ]
        for case, endpoint, state, message in cases:
            with self.subTest(case):
                program, temporary = self.start_updating(case, endpoint)
                self.wait_for_office()
                phase = wait_until(lambda: (lambda p: p if p["state"] in ("failed", "upToDate") else None)(
                    self.invoke("update_state")["ok"]["phase"]), 20, what="the end of the first check")
                self.assertEqual(phase["state"], state, phase)
                if message is None:
                    self.assertEqual(sorted(phase), ["at", "state"])
                else:
                    self.assertEqual(phase["message"], message)
                self.assertIsNone(program.process.poll(), "the program keeps running")
                self.assertEqual(self.home.opened(), [], "nothing was handed to the desktop")
                self.assertEqual(self.update_folders(temporary), [])
                self.assertEqual(program.stop(), 0)

    def test_an_installer_that_cannot_be_handed_over_leaves_nothing_behind(self):
        # No xdg-open anywhere on PATH: the verified installer must not stay behind.
        os.remove(os.path.join(self.home.bin, "xdg-open"))
        endpoint = self.https(self.release("no-opener", "setup-2.6.0.exe", "setup-2.6.0.exe.minisig"))
        program, temporary = self.start_updating("no-opener", endpoint, PATH=self.home.bin)
        self.wait_for_office()
        phase = wait_until(lambda: (lambda p: p if p["state"] == "failed" else None)(
            self.invoke("update_state")["ok"]["phase"]), 30, what="the failed hand-off")
        self.assertEqual(phase["message"], "failed to start xdg-open: No such file or directory")
        self.assertIsNone(program.process.poll(), "the program keeps running")
        self.assertEqual(self.update_folders(temporary), [])


if __name__ == "__main__":
    unittest.main()
