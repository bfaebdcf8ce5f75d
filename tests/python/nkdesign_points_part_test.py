"""nkdesign --part K/N and --merge of a run without --tolerance: the shares of a sweep's points
or of a file's data sets merged write what the one run writes, byte for byte (standard output,
standard error with its first twenty data-set errors and the count of the others, and the exit
status), for several partitionings; a missing share is refused.

Usage: nkdesign_points_part_test.py NKDESIGN
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

NKDESIGN = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign")

# Data sets met and not met, one in error (Q = 0) and a line that cannot be read.
VHOD = """1e6 100 5e-9 50 200 0.005 0 1.1 (0,0) 0 0 0 0 0 0
1e6 100 5e-9 50 200 0.019 0 1.1 (0.001,0.002) 2e-9 3e-9 4e-9 5e-12 6e-12 7e-12
1e6 0 5e-9 50 200 0.01 0 1.1 (0,0) 0 0 0 0 0 0
1e6 100 five 50 200 0.01 0 1.1 (0,0) 0 0 0 0 0 0
1e6 100 5e-9 50 300 0.005 0 1.1 (0,0) 0 0 0 0 0 0
"""
WORKED = ["--f1", "1M", "--q", "100", "--c1d", "5n", "--rt", "50", "--rh", "200", "--ki2d", "0.005", "--b", "1.1"]


def run(*args, cwd):
    return subprocess.run([NKDESIGN, *args], capture_output=True, cwd=cwd)


class SharesMergeToOneRun(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.dir = self.directory.name
        with open(os.path.join(self.dir, "VHOD"), "w") as f:
            f.write(VHOD)

    def tearDown(self):
        self.directory.cleanup()

    def shares(self, options, n):
        names = []
        for k in range(1, n + 1):
            part = run(*options, "--part", f"{k}/{n}", cwd=self.dir)
            self.assertEqual(part.returncode, 0, part.stderr)
            names.append(f"share-{k}")
            with open(os.path.join(self.dir, names[-1]), "wb") as f:
                f.write(part.stdout)
        return names

    def test_the_merge_is_the_one_run(self):
        # Q = 0 is in error: 26 errors (more than the twenty shown) among designs met and not met.
        errors = WORKED + ["--sweep", "RH=100:300:26", "--sweep", "Q=0:100:3"]
        runs = [
            ("a sweep with errors, text", errors, 1),
            ("a sweep with errors, JSON", errors + ["--format", "json"], 1),
            ("a sweep with errors, CSV", errors + ["--format", "csv"], 1),
            ("a sweep not met, CSV", WORKED + ["--sweep", "RH=100:300:5", "--format", "csv"], 3),
            ("a file of data sets swept", ["--sweep", "KI2D=0.005:0.02:2", "VHOD"], 1),
            ("a file of data sets, JSON", ["--format", "json", "VHOD"], 1),
        ]
        for name, options, status in runs:
            one = run(*options, cwd=self.dir)
            self.assertEqual(one.returncode, status, name)
            for n in (1, 3, 7):
                with self.subTest(name, parts=n):
                    names = self.shares(options, n)
                    random.Random(n).shuffle(names)
                    merged = run("--merge", *names, cwd=self.dir)
                    self.assertEqual(merged.returncode, one.returncode, merged.stderr)
                    self.assertEqual(merged.stdout, one.stdout)
                    self.assertEqual(merged.stderr, one.stderr)
        self.assertIn(b"nkdesign: 6 more data sets in error\n", run(*errors, cwd=self.dir).stderr)

    def test_the_shares_must_be_one_runs_each_once(self):
        options = WORKED + ["--sweep", "RH=100:300:5"]
        names = self.shares(options, 3)
        with open(os.path.join(self.dir, names[2]), "rb") as f:
            last = f.read()
        with open(os.path.join(self.dir, "short"), "wb") as g:
            g.write(last[:-3])
        cases = [
            ("a share missing", names[:2], "part 3 of 3 is missing"),
            ("a share twice", names + [names[0]], "part 1 is given twice"),
            ("a share cut short", names[:2] + ["short"], "short: ends in a block"),
            ("a tolerance run's part", names[:2] + ["VHOD"], "VHOD: is not a part of nkdesign --part"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                merged = run("--merge", *files, cwd=self.dir)
                self.assertEqual(merged.returncode, 1)
                self.assertEqual(merged.stdout, b"")
                self.assertIn(message, merged.stderr.decode())
        refused = run(*options, "--spice", "d.cir", "--part", "1/2", cwd=self.dir)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("--part: the export files are written by an ordinary run", refused.stderr.decode())


if __name__ == "__main__":
    unittest.main()
