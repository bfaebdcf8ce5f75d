"""nkdesign --part K/N and --merge: the parts of a tolerance run merged write what the one run
writes, byte for byte, for several partitionings, with a file of data sets and with a sweep;
a missing, repeated or foreign part and what cannot be split are refused (the split of a run's
points without --tolerance: nkdesign_points_part_test.py).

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

    def parts(self, options, n, prefix="part"):
        """The parts of both rounds: first-K of every K, then second-K by --after first-*."""
        first, second = [], []
        for k in range(1, n + 1):
            first.append(self.write(f"{prefix}-first-{k}", run(*options, "--part", f"{k}/{n}", cwd=self.dir)))
        for k in range(1, n + 1):
            second.append(self.write(f"{prefix}-second-{k}", run("--part", f"{k}/{n}", "--after", *first, cwd=self.dir)))
        return first + second

    def write(self, name, part):
        self.assertIn(part.returncode, (0, 1), part.stderr)  # 1: a data set in error
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(part.stdout)
        return name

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

    def test_a_run_of_two_passes_merges_in_flat_memory(self):
        # Above 2^21 samples one run counts its percentiles in two passes; the merge holds counts
        # only, so its memory is that of a small run's merge (a figure table would be 100 MB).
        def options_of(samples):
            return WORKED + ["--order", "3", "--tolerance", "C=3%,L=5%,Q=20%", "--samples", str(samples),
                             "--seed", "5", "--format", "json"]

        def merged(samples, n):
            options = options_of(samples)
            names = self.parts(options, n, prefix=f"s{samples}-{n}")
            measured = subprocess.run(
                [sys.executable, "-c", "import resource, subprocess, sys; r = subprocess.run(sys.argv[1:], "
                 "capture_output=True); sys.stdout.buffer.write(r.stdout); "
                 "sys.stderr.write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))",
                 NKDESIGN, "--merge", *names], capture_output=True, cwd=self.dir)
            return measured.stdout, int(measured.stderr)

        large = (1 << 21) + 3
        _, small_kb = merged(4001, 3)
        one = run(*options_of(large), cwd=self.dir)
        self.assertIn(b'"samples":2097155', one.stdout)
        for n in (1, 3, 7):
            with self.subTest(parts=n):
                text, kb = merged(large, n)
                self.assertEqual(text, one.stdout)
                if not os.environ.get("NK_SANITIZED"):  # AddressSanitizer keeps freed memory
                    self.assertLess(kb, small_kb + 8 * 1024)

    def test_the_parts_must_be_one_runs_each_once(self):
        options = WORKED + TOLERANCE + ["--format", "json"]
        names = self.parts(options, 3)
        first, second = names[:3], names[3:]
        with open(os.path.join(self.dir, "other"), "wb") as f:
            f.write(run(*options[:-2], "--seed", "78", "--part", "3/3", cwd=self.dir).stdout)
        with open(os.path.join(self.dir, second[2]), "rb") as f:
            last = f.read()
        with open(os.path.join(self.dir, "short"), "wb") as g:
            g.write(last[:-100])
        # A count of the last part one more: its counts no longer add up to its samples.
        with open(os.path.join(self.dir, "miscounted"), "wb") as g:
            g.write(last[:-4] + (int.from_bytes(last[-4:], "little") + 1).to_bytes(4, "little"))
        with open(os.path.join(self.dir, "garbled"), "wb") as f:
            f.write(b"nkdesign part 2\n1 3 1\n99 --f1\n")
        cases = [
            ("options garbled", first[:2] + ["garbled"] + second, "garbled: has no line of options"),
            ("a part of round 1 missing", first[:2] + second, "part 3 of 3 of round 1 is missing"),
            ("a part of round 2 missing", first + second[:2], "part 3 of 3 of round 2 is missing"),
            ("a part twice", names + [names[0]], "part 1 of round 1 is given twice"),
            ("a part of another run", first[:2] + ["other"] + second, "is a part of another run"),
            ("not a part", names + ["VHOD"], "VHOD: is not a part of nkdesign --part"),
            ("a part cut short", first + second[:2] + ["short"], "short: ends in a block"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                merged = run("--merge", *files, cwd=self.dir)
                self.assertEqual(merged.returncode, 1)
                self.assertEqual(merged.stdout, b"")
                self.assertIn(message, merged.stderr.decode())
        merged = run("--merge", *first, *second[:2], "miscounted", cwd=self.dir)
        self.assertEqual(merged.returncode, 1)
        self.assertIn("counts are not those of", merged.stderr.decode())

    def test_what_cannot_be_split_is_a_usage_error(self):
        cases = [
            ("FILE -", TOLERANCE + ["--part", "1/2", "-"], "--part: the merge reads FILE again"),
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
