"""nk204.standard and nk204.tolerance against nkdesign: the dicts are nkdesign's JSON objects
"standard" and "tolerance" (the same keys, the same figures) for the same options.

Usage: parts_test.py NKDESIGN   (with the module on PYTHONPATH)
"""
import json
import subprocess
import sys
import unittest

try:
    import nk204
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

NKDESIGN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign"

QUANTITIES = dict(f1=1e6, q=100.0, c1d=5e-9, rt=50.0, rh=200.0, ki2d=0.005, b=1.1)
DATA = [a for name, value in QUANTITIES.items() for a in ("--" + name, repr(value))] + ["--order", "3"]


def nkdesign(*args):
    run = subprocess.run([NKDESIGN, *DATA, *args, "--format", "json"], capture_output=True, text=True)
    if run.returncode not in (0, 3):  # 3: designed, not meeting the requirements
        raise AssertionError(run.stderr)
    return json.loads(run.stdout)


class PartsAreNkdesigns(unittest.TestCase):
    def setUp(self):
        self.design = nk204.design(**QUANTITIES, order=3)

    def test_standard_values(self):
        for series, best, options in [("E24", False, ["--series", "E24"]), ("E12", True, ["--series", "E12", "--best"])]:
            with self.subTest(series=series, best=best):
                self.assertEqual(nk204.standard(self.design, series, best=best), nkdesign(*options)["standard"])
        self.assertEqual(nk204.standard(self.design, series_c="E96", series_l="none"),
                         nkdesign("--series-c", "E96", "--series-l", "none")["standard"])

    def test_tolerance_runs(self):
        cases = [
            ("the defaults", {}, ["--tolerance", "C=2%,L=5%,Q=20%"]),
            ("normal, a seed, fractions written in decimal", dict(C=0.07, L=0.035, Q=None, samples=3000, seed=12,
                                                                 distribution="normal"),
             ["--tolerance", "C=7%,L=3.5%", "--samples", "3000", "--seed", "12", "--distribution", "normal"]),
            ("around the standard values, one job", dict(samples=500, series="E24", best=True, jobs=1),
             ["--tolerance", "C=2%,L=5%,Q=20%", "--samples", "500", "--series", "E24", "--best"]),
        ]
        for name, keywords, options in cases:
            with self.subTest(name):
                self.assertEqual(nk204.tolerance(self.design, **keywords), nkdesign(*options)["tolerance"])

    def test_a_bad_setting_raises_nkdesigns_message(self):
        with self.assertRaisesRegex(nk204.Error, r"--tolerance: tolerance \"C=100%\" is 100 % or more"):
            nk204.tolerance(self.design, C=1.0)
        with self.assertRaisesRegex(nk204.Error, "--series: unknown series \"E7\""):
            nk204.standard(self.design, "E7")


if __name__ == "__main__":
    unittest.main()
