"""A chatty engine: however much it writes, the program's memory stays flat."""
import os
import shutil
import tempfile

from engine_flood import FloodRun
from harness import ProgramTest, program_has_address_sanitizer

GIB = 1 << 30
FILE_BYTES = 4 << 20
# The limit on what the program may grow by while it reads the flood.
GROWTH_LIMIT_KIB = 64 * 1024


def engine_lines(size):
    """Log lines of many lengths, some with non-ASCII text and CR LF endings. No notices: what a notice
    costs depends on the desktop (whether the window has the focus, the notification service), not on the pipe."""
    parts = []
    total = 0
    number = 0
    while total < size:
        words = " ".join(("caf\u00e9 \u2713" if number % 10 == 3 else "request") for _ in range(number % 37 + 1))
        line = "[engine] %d %s%s" % (number, words, "\r\n" if number % 7 == 0 else "\n")
        encoded = line.encode()
        parts.append(encoded)
        total += len(encoded)
        number += 1
    data = b"".join(parts)
    # Whole lines only, so that the copies join up line by line.
    return data[:data.rindex(b"\n", 0, size) + 1]


def text_without_line_ends(size):
    """Text of one- to four-byte characters and no line feed or carriage return anywhere."""
    unit = "flood \u2192 caf\u00e9 \U0001F600 \u2713 ".encode()
    return unit * (size // len(unit))


class EngineFloodTest(ProgramTest):

    def setUp(self):
        super().setUp()
        self.scratch = tempfile.mkdtemp(prefix="sorv-flood-data-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def pour(self, data):
        path = os.path.join(self.scratch, "flood")
        with open(path, "wb") as out:
            out.write(data)
        run = FloodRun(self.desktop, self.home, path, -(-GIB // len(data)))
        self.addCleanup(run.close)
        program = run.start()
        cost = run.pour()
        self.assertGreaterEqual(cost["bytes"], GIB)
        # The sanitized build pours the flood through the same code, but its
        # memory is the sanitizer's to keep.
        if not program_has_address_sanitizer():
            self.assertLess(cost["peak_growth_kib"], GROWTH_LIMIT_KIB,
                            f"resident memory grew by {cost['peak_growth_kib'] // 1024} MiB while "
                            f"{cost['bytes'] >> 20} MiB were read")
        self.assertEqual(program.stop(), 0)

    def test_a_gibibyte_of_lines_keeps_memory_flat(self):
        self.pour(engine_lines(FILE_BYTES))

    def test_a_gibibyte_without_a_line_end_keeps_memory_flat(self):
        self.pour(text_without_line_ends(FILE_BYTES))
