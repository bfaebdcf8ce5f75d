"""nkdesign - as the other end of a pipe: a program writes one data set, reads its answer,
and only then writes the next.

Usage: nkdesign_pipe_test.py NKDESIGN
"""
import json
import os
import select
import subprocess
import sys
import unittest

NKDESIGN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign"

# F1 Q C1D RT RH KI2D A B YG L1 L3 L5 C2 C4 C6, one data set a line.
DATA_SETS = [
    "1.0E6 100 5.0E-9 50 200 0.01 1.1 1.1 (0.0,0.0) 6*0\n",
    "7.0E6 150 1.0E-9 12.5 50 0.01 1.1 1.1 (0.0,0.0) 6*0\n",
    "1.0 100 0.159 1 0.1 10.1 1.1 1.1 (0.0,0.0) 6*0\n",
]


def read_line(stream, seconds):
    """One line from the pipe, or None when none comes within `seconds`."""
    line = b""
    fd = stream.fileno()
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], seconds)
        if not ready:
            return None
        chunk = os.read(fd, 1)
        if not chunk:
            return None
        line += chunk
    return line.decode()


class WriteOneReadOne(unittest.TestCase):
    def test_each_answer_comes_before_the_next_data_set_is_written(self):
        for form in ("json", "csv", "text"):
            with self.subTest(form=form):
                p = subprocess.Popen([NKDESIGN, "--format", form, "-"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                try:
                    if form == "csv":
                        self.assertTrue(read_line(p.stdout, 10).startswith("index,status"))
                    for k, data_set in enumerate(DATA_SETS, start=1):
                        p.stdin.write(data_set.encode())
                        p.stdin.flush()
                        answer = read_line(p.stdout, 10)
                        self.assertIsNotNone(answer, f"no answer to data set {k}")
                        if form == "json":
                            self.assertEqual(json.loads(answer)["index"], k)
                        elif form == "csv":
                            self.assertTrue(answer.startswith(f"{k},"), answer)
                            # An accepted design has its eighteen table rows, a point without one a row.
                            for _ in range(17 if answer.split(",")[1] == "accepted" else 0):
                                row = read_line(p.stdout, 10)
                                self.assertTrue(row is not None and row.startswith(f"{k},"), row)
                        else:
                            self.assertTrue(answer.startswith(f"Data set {k}"), answer)
                            while answer not in ("\n", None):  # the report ends with a blank line
                                answer = read_line(p.stdout, 10)
                            self.assertEqual(answer, "\n")
                finally:
                    p.stdin.close()
                    p.stdout.read()
                    p.wait(10)
                self.assertIn(p.returncode, (0, 3))


if __name__ == "__main__":
    unittest.main()
