"""nk204.response and nk204.to_network: the response is the engine's own evaluation (at F1 and
at the harmonics it is the design's input and table rows, bit for bit); the network is the
Touchstone export of nkdesign read by scikit-rf (1.1, which Debian's scikit-rf 0.15.4 reads),
and its 2.0 form with the references RT and RH; without scikit-rf, a clear ImportError.

Usage: network_test.py NKDESIGN   (with the module on PYTHONPATH)
"""
import math
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
    import nk204
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

NKDESIGN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign"

# The third order with parasitics and YG (every element of the ladder in the network).
# (KI2D 0.02: the matched method meets it with variant 4; no circuit that presents RT meets 0.01.)
QUANTITIES = dict(f1=7e6, q=150.0, c1d=1e-9, rt=12.5, rh=50.0, ki2d=0.02, b=1.1, l1=10e-9, l3=4e-9, c2=20e-12,
                  c4=15e-12, c6=5e-12, yg=0.001 + 0.01j)
GRID = (0.2, 12.0, 41)


def options():
    args = []
    for name, value in QUANTITIES.items():
        args += ["--" + name, f"{value.real!r},{value.imag!r}" if isinstance(value, complex) else repr(value)]
    return args + ["--order", "3", "--grid", ":".join(map(repr, GRID))]


def grid_frequencies(F1):
    """The frequencies of nkdesign's --grid, Hz, as it forms them (the file has twelve digits)."""
    start, stop, n = GRID
    k = [start * math.pow(stop / start, i / (n - 1)) for i in range(n - 1)] + [stop]
    return np.array(k) * F1


def touchstone(directory, *extra):
    path = os.path.join(directory, "design.s2p")
    run = subprocess.run([NKDESIGN, *options(), "--touchstone", path, *extra], capture_output=True, text=True)
    if run.returncode not in (0, 3):  # 3: designed, not meeting the requirements
        raise AssertionError(run.stderr)
    return path


class Response(unittest.TestCase):
    def test_at_F1_and_the_harmonics_it_is_the_design(self):
        d = nk204.design(**QUANTITIES, order=3)
        F1 = d.data["F1"]
        r = nk204.response(d, [F1, 2 * F1, 4 * F1, 8 * F1])
        self.assertEqual(r["ZO1"][0], d.at_W1)
        self.assertEqual(r["VSWR"][0], d.input["VSWR"])
        self.assertEqual(r["return_loss_dB"][0], d.input["return_loss_dB"])
        for k, n in enumerate([2, 4, 8], start=1):
            row = d.table[8 + n]
            self.assertEqual(row["F"], np.float32(n * F1))
            self.assertEqual(r["ZO1"][k], row["ZO1"], n)
            self.assertEqual(r["MKI"][k], row["MKI"], n)
            self.assertEqual(r["FAZA"][k], row["FAZA"], n)

    def test_shape_follows_f_and_an_infeasible_design_has_none(self):
        d = nk204.design(**QUANTITIES, order=3)
        self.assertEqual(nk204.response(d, np.full((2, 3), 7e6)).shape, (2, 3))
        legacy = {"method": "legacy"} if "--method" in subprocess.run([NKDESIGN, "--help"], capture_output=True,
                                                                         text=True).stdout else {}
        infeasible = nk204.design(**dict(QUANTITIES, ki2d=1e-6), order=3, **legacy)
        with self.assertRaisesRegex(nk204.Error, "infeasible"):
            nk204.response(infeasible, [7e6])


class Network(unittest.TestCase):
    def setUp(self):
        try:
            import skrf  # noqa: F401
        except ImportError:
            self.skipTest("scikit-rf is not installed")
        self.design = nk204.design(**QUANTITIES, order=3)

    def test_it_is_the_touchstone_1_1_file_read_by_scikit_rf(self):
        import skrf
        with tempfile.TemporaryDirectory() as directory:
            read = skrf.Network(touchstone(directory, "--touchstone-version", "1.1"))
        RH = self.design.data["RH"]
        net = nk204.to_network(self.design, grid_frequencies(self.design.data["F1"]), z0=RH)
        np.testing.assert_allclose(net.f, read.f, rtol=1e-11)
        self.assertEqual(len(read.f), GRID[2])
        np.testing.assert_allclose(net.z0, read.z0)
        # The file's twelve digits.
        np.testing.assert_allclose(net.s, read.s, rtol=1e-11, atol=1e-13)

    def test_it_is_the_touchstone_2_0_file_with_RT_and_RH(self):
        with tempfile.TemporaryDirectory() as directory:
            with open(touchstone(directory)) as file:
                lines = file.read().splitlines()
        start = lines.index("[Network Data]") + 1
        rows = np.array([[float(x) for x in l.split()] for l in lines[start:] if l and l[0] not in "![" ])
        f = rows[:, 0]
        s = rows[:, 1::2] + 1j * rows[:, 2::2]  # S11 S12 S21 S22 (order 12_21)
        net = nk204.to_network(self.design, grid_frequencies(self.design.data["F1"]))
        np.testing.assert_allclose(net.f, f, rtol=1e-11)
        np.testing.assert_allclose(net.s.reshape(-1, 4), s, rtol=1e-11, atol=1e-13)
        np.testing.assert_array_equal(net.z0[0], [self.design.data["RT"], self.design.data["RH"]])

    def test_without_scikit_rf_the_import_error_says_what_to_install(self):
        saved = sys.modules.get("skrf")
        sys.modules["skrf"] = None  # import skrf now raises ImportError
        try:
            with self.assertRaisesRegex(ImportError, "needs scikit-rf: install python3-scikit-rf"):
                nk204.to_network(self.design, [7e6])
        finally:
            sys.modules["skrf"] = saved


if __name__ == "__main__":
    unittest.main()
