"""nk204.design_many against a loop of nk204.design: every row, broadcast from arrays of
quantities, has the values of design() for its data set, bit for bit, whatever the threads.

Usage: many_test.py NKDESIGN   (with the module on PYTHONPATH)
"""
import sys
import unittest

try:
    import numpy as np
    import nk204
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

NKDESIGN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign"  # not run here

ELEMENTS = ["C1", "L1", "L2", "RL2", "C2", "C3", "L3", "L4", "RL4", "C4", "C5", "L5", "L6", "RL6", "C6"]


def midpoint(x):
    """The double halfway between the float32 of x and the next float above: a value whose float
    depends on how it is rounded (its shortest text decides, as nkdesign reads it)."""
    f = np.float32(x)
    return (float(f) + float(np.nextafter(f, np.float32(np.inf)))) / 2


class DesignManyIsALoopOfDesign(unittest.TestCase):
    def check_row(self, row, d, where):
        names = {"accepted": nk204.ACCEPTED, "infeasible": nk204.INFEASIBLE}
        self.assertEqual(row["status"], names[d.status], where)
        self.assertEqual(row["order"], d.order, where)
        self.assertEqual(row["meets"], 1 if d.verdict["meets"] else 0, where)
        self.assertEqual(row["W1"], np.float32(d.W1), where)
        self.assertEqual(row["R0"], np.float32(d.R0), where)
        if not d.accepted:
            self.assertEqual(row["variant"], -1, where)
            if d.reason["kind"] == "ki2":
                self.assertEqual(row["MKI2"], np.float32(d.reason["MKI"]), where)
            return
        self.assertEqual(row["variant"], d.variant, where)
        for name in ELEMENTS:
            self.assertEqual(row[name].view(np.uint32), np.float32(d.elements[name]).view(np.uint32), f"{where} {name}")
        self.assertEqual(row["KPD"], np.float32(d.KPD), where)
        # The accepted circuit's MKI at 2 F1: its check's, and its table row's.
        checks = [c for c in d.checks if c["variant"] == d.variant and "MKI" in c]
        self.assertEqual(row["MKI2"], np.float32(checks[-1]["MKI"]), where)
        self.assertEqual(row["MKI2"], d.table["MKI"][10], where)
        self.assertEqual(row["ZO1"], d.at_W1, where)
        self.assertEqual(row["VSWR"], d.input["VSWR"], where)
        self.assertEqual(row["return_loss_dB"], d.input["return_loss_dB"], where)

    def test_every_row_is_design_of_its_data_set(self):
        # RH across the second order, the remedy and the third; KI2D across the variants, beyond
        # them and refused; a Q that is refused; values halfway between two floats.
        rh = np.array([0.1, 5.0, 12.0, 200.0, midpoint(150.0)])[:, None, None]
        ki2d = np.array([10.1, 0.021, 0.005, 1e-6, -1.0])[None, :, None]
        q = np.array([100.0, midpoint(80.0), -3.0])[None, None, :]
        common = dict(f1=1e6, c1d=5e-9, rt=50.0, b=1.1, yg=0.001 + 0.002j, l1=1e-9)
        # The requirements given judge every row as they judge design().
        limits = {"harmonics": "35dB", "vswr_max": 1.02}
        for order, c1, requirements in [(2, "free", None), (2, "fixed", None), (3, "free", None), (3, "free", limits)]:
            rows = nk204.design_many(rh=rh, ki2d=ki2d, q=q, order=order, c1=c1, requirements=requirements, jobs=3, **common)
            self.assertEqual(rows.shape, (5, 5, 3))
            for index in np.ndindex(rows.shape):
                i, j, k = index
                where = f"order {order} c1 {c1} at {index}"
                values = dict(common, rh=rh[i, 0, 0], ki2d=ki2d[0, j, 0], q=q[0, 0, k])
                try:
                    d = nk204.design(**values, order=order, c1=c1, requirements=requirements)
                except nk204.Error:
                    self.assertEqual(rows[index]["status"], nk204.ERROR, where)
                    continue
                self.check_row(rows[index], d, where)

    def test_the_threads_do_not_change_a_bit(self):
        rh = np.geomspace(1.0, 500.0, 3001)
        one = nk204.design_many(f1=14e6, q=120.0, c1d=100e-12, rt=50.0, rh=rh, ki2d=0.05, b=1.1, jobs=1)
        many = nk204.design_many(f1=14e6, q=120.0, c1d=100e-12, rt=50.0, rh=rh, ki2d=0.05, b=1.1)
        self.assertEqual(one.tobytes(), many.tobytes())

    def test_the_gil_is_free_while_it_designs(self):
        # Python code runs on another thread while design_many works: the GIL is not held.
        import threading
        import time
        rh = np.geomspace(1.0, 500.0, 200_000)
        done = threading.Event()
        ticks = []

        def count():
            while not done.is_set():
                ticks.append(time.perf_counter())
                time.sleep(0.001)

        counter = threading.Thread(target=count)
        counter.start()
        # The ticks while this thread sleeps (the GIL free), then while design_many works.
        time.sleep(0.01)
        rest = time.perf_counter()
        time.sleep(0.1)
        start = time.perf_counter()
        nk204.design_many(f1=14e6, q=120.0, c1d=100e-12, rt=50.0, rh=rh, ki2d=0.05, b=1.1, jobs=1)
        end = time.perf_counter()
        done.set()
        counter.join()
        rate = len([t for t in ticks if rest < t < start]) / (start - rest)
        during = len([t for t in ticks if start < t < end])
        # Held, it would leave about one tick; free, about as many as in the sleep.
        self.assertGreater(during, max(3, 0.2 * rate * (end - start)), (during, rate, end - start))


if __name__ == "__main__":
    unittest.main()
