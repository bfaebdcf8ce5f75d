"""nk204.search against nkdesign --search: the ranked candidates are nkdesign's JSON lines for
the same options, the best one meets and is at least as efficient as every single design of
the module over a grid of C1D, and what nkdesign refuses is nk204.Error.

Usage: search_test.py NKDESIGN   (with the module on PYTHONPATH)
"""
import json
import subprocess
import sys
import unittest

try:
    import numpy as np
    import nk204
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

NKDESIGN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign"

# 7 MHz from 12.5 ohm into 50 ohm: with C1D = 1 nF no design meets KI2D; with C1D free it does.
TASK = dict(f1=7e6, q=150.0, c1d=1e-9, rt=12.5, rh=50.0, ki2d=0.01, b=1.1)
ARGS = [a for name, value in TASK.items() for a in ("--" + name, repr(value))]


def nkdesign(*args):
    run = subprocess.run([NKDESIGN, *ARGS, "--search", *args, "--format", "json"], capture_output=True, text=True)
    if run.returncode not in (0, 3):  # 3: no candidate meets
        raise AssertionError(run.stderr)
    return [json.loads(line) for line in run.stdout.splitlines()]


class SearchIsNkdesigns(unittest.TestCase):
    def test_the_candidates_are_nkdesigns(self):
        cases = [
            (dict(c1d_range=(1e-10, 1e-8), top=3), ["--c1d-range", "1e-10:1e-08", "--top", "3"]),
            (dict(c1d_range=(1e-10, 1e-8), series="E24", tolerance={"C": 0.02, "L": 0.02}, yield_min=0.99,
                  power=100, load_vswr=2, jobs=3),
             ["--c1d-range", "1e-10:1e-08", "--series", "E24", "--tolerance", "C=2%,L=2%", "--yield-min", "99%",
              "--power", "100", "--load-vswr", "2", "--jobs", "3"]),
            (dict(ki2d=1e-7, c1d_range=(1e-10, 1e-8), method="both", objective="margin", top=2),
             ["--ki2d", "1e-07", "--c1d-range", "1e-10:1e-08", "--method", "both", "--objective", "margin",
              "--top", "2"]),
        ]
        for named, options in cases:
            with self.subTest(options=options):
                got = nk204.search(**{**TASK, **named})
                self.assertEqual(got, nkdesign(*options))
                self.assertEqual([c["rank"] for c in got], list(range(1, len(got) + 1)))

    def test_the_best_meets_and_no_single_design_is_better(self):
        best = nk204.search(**TASK, c1d_range=(1e-10, 1e-8), top=1)[0]
        self.assertTrue(best["meets"] and best["verdict"]["meets"])
        # Every single design of the third order over a grid of C1D, each variant as the engine
        # takes it: none that meets is more efficient (the stress's efficiency at 1 W).
        for c1d in np.geomspace(1e-10, 1e-8, 81):
            d = nk204.design(**{**TASK, "c1d": float(c1d)}, order=3, power=1)
            if d.accepted and d.verdict["meets"]:
                self.assertLessEqual(d.stress["efficiency"], best["efficiency"], c1d)

    def test_what_nkdesign_refuses_is_an_error(self):
        for named, message in [(dict(c1d_range=(1e-8, 1e-9)), "--c1d-range"), (dict(top=0), "--top"),
                               (dict(yield_min=1.2, tolerance={"C": 0.02}), "--yield-min"),
                               (dict(objective="speed"), "--objective"), (dict(bom="parts.csv"), "--bom")]:
            with self.subTest(named=named):
                with self.assertRaises(nk204.Error) as raised:
                    nk204.search(**TASK, **named)
                self.assertIn(message, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
