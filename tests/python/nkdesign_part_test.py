"""nkdesign --part K/N and --merge: the parts of a tolerance run merged write what the one run
writes, byte for byte, for several partitionings, with a file of data sets and with a sweep;
a missing, repeated or foreign part and a part of what is not a tolerance run are refused.

Usage: nkdesign_part_test.py NKDESIGN
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

NKDESIGN = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign")

# Three data sets: the worked example at two KI2D, and one in error (Q = 0).
VHOD = """1e6 100 5e-9 50 200 0.005 0 1.1 (0,0) 0 0 0 0 0 0
1e6 100 5e-9 50 200 0.019 0 1.1 (0.001,0.002) 2e-9 3e-9 4e-9 5e-12 6e-12 7e-12
1e6 0 5e-9 50 200 0.01 0 1.1 (0,0) 0 0 0 0 0 0
"""
TOLERANCE = ["--order", "3", "--tolerance", "C=3%,L=5%,Q=20%", "--samples", "4001", "--seed", "77"]
WORKED = ["--f1", "1M", "--q", "100", "--c1d", "5n", "--rt", "50", "--rh", "200", "--ki2d", "0.005", "--b", "1.1"]


def run(*args, cwd):
    return subprocess.run([NKDESIGN, *args], capture_output=True, cwd=cwd)


class PartsMergeToOneRun(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.dir = self.directory.name
        with open(os.path.join(self.dir, "VHOD"), "w") as f:
            f.write(VHOD)

    def tearDown(self):
        self.directory.cleanup()

    def parts(self, options, n):
        names = []
        for k in range(1, n + 1):
            part = run(*options, "--part", f"{k}/{n}", cwd=self.dir)
            self.assertIn(part.returncode, (0, 1), part.stderr)
            name = f"part-{k}"
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(part.stdout)
            names.append(name)
        return names

    def test_the_merge_is_the_one_run(self):
        runs = [
            ("a file of data sets, JSON", TOLERANCE + ["--format", "json", "VHOD"]),
            ("a file of data sets, text, normal", TOLERANCE + ["--distribution", "normal", "VHOD"]),
            ("a sweep on several jobs, standard values", WORKED + TOLERANCE + ["--sweep", "RH=100:300:5",
                                                                              "--series", "E24", "--format", "json"]),
        ]
        for name, options in runs:
            one = run(*options, cwd=self.dir)
            for n in (1, 3, 7):
                with self.subTest(name, parts=n):
                    names = self.parts(options, n)
                    random.Random(n).shuffle(names)
                    merged = run("--merge", *names, cwd=self.dir)
                    self.assertEqual(merged.returncode, one.returncode, merged.stderr)
                    self.assertEqual(merged.stdout, one.stdout)
                    self.assertEqual(merged.stderr, one.stderr)

    def test_the_parts_must_be_one_runs_each_once(self):
        options = WORKED + TOLERANCE + ["--format", "json"]
        names = self.parts(options, 3)
        with open(os.path.join(self.dir, "other"), "wb") as f:
            f.write(run(*options[:-2], "--seed", "78", "--part", "3/3", cwd=self.dir).stdout)
        with open(os.path.join(self.dir, names[2]), "rb") as f, open(os.path.join(self.dir, "short"), "wb") as g:
            g.write(f.read()[:-100])
        with open(os.path.join(self.dir, "garbled"), "wb") as f:
            f.write(b"nkdesign part 1\n1 3\n99 --f1\n")
        cases = [
            ("options garbled", names[:2] + ["garbled"], "garbled: has no line of options"),
            ("a part missing", names[:2], "part 3 of 3 is missing"),
            ("a part twice", names + [names[0]], "part 1 is given twice"),
            ("a part of another run", names[:2] + ["other"], "is a part of another run"),
            ("not a part", names[:2] + ["VHOD"], "VHOD: is not a part of nkdesign --part"),
            ("a part cut short", names[:2] + ["short"], "short: ends in a block"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                merged = run("--merge", *files, cwd=self.dir)
                self.assertEqual(merged.returncode, 1)
                self.assertEqual(merged.stdout, b"")
                self.assertIn(message, merged.stderr.decode())

    def test_what_cannot_be_split_is_a_usage_error(self):
        cases = [
            ("no tolerance run", WORKED + ["--part", "1/2"], "--part: it splits a tolerance run"),
            ("K above N", WORKED + TOLERANCE + ["--part", "3/2"], "--part: \"3/2\" is not K/N"),
            ("an export", WORKED + TOLERANCE + ["--spice", "d.cir", "--part", "1/2"], "written by the merge"),
        ]
        for name, options, message in cases:
            with self.subTest(name):
                part = run(*options, cwd=self.dir)
                self.assertEqual(part.returncode, 2)
                self.assertIn(message, part.stderr.decode())


if __name__ == "__main__":
    unittest.main()
