"""nk204.dask on a distributed.LocalCluster of several worker processes: a tolerance run split
into ranges of samples gives nkdesign's one run (yield, percentiles, worst sample) for several
partitionings, and a sweep split into ranges of points gives design_many's array, bit for bit.

Usage: dask_test.py NKDESIGN   (with the module on PYTHONPATH)
"""
import json
import logging
import subprocess
import sys
import unittest

try:
    import numpy as np
    import nk204
    import nk204.dask
    import distributed
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

NKDESIGN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign"

QUANTITIES = dict(f1=1e6, q=100.0, c1d=5e-9, rt=50.0, rh=200.0, ki2d=0.005, b=1.1)
PARTITIONINGS = [1, 3, 7]


class OnACluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                               dashboard_address=None, silence_logs=logging.ERROR)
        cls.client = distributed.Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def test_a_tolerance_run_in_pieces_is_one_nkdesign_run(self):
        # 4099 samples: a figure table gathered; 2^21 + 3: counts in two rounds (and one run
        # counting its percentiles in two passes).
        data = [a for name, value in QUANTITIES.items() for a in ("--" + name, repr(value))]
        d = nk204.design(**QUANTITIES, order=3)
        for samples in (4099, (1 << 21) + 3):
            run = subprocess.run([NKDESIGN, *data, "--order", "3", "--tolerance", "C=3%,L=5%,Q=20%", "--samples",
                                  str(samples), "--seed", "2027", "--distribution", "normal", "--format", "json"],
                                 capture_output=True, text=True)
            self.assertIn(run.returncode, (0, 3), run.stderr)  # 3: designed, not meeting the requirements
            one_run = json.loads(run.stdout)["tolerance"]
            self.assertEqual(one_run["samples"], samples)
            for partitions in PARTITIONINGS:
                with self.subTest(samples=samples, partitions=partitions):
                    split = nk204.dask.tolerance(self.client, d, C=0.03, samples=samples, seed=2027,
                                                 distribution="normal", partitions=partitions)
                    self.assertEqual(split, one_run)

    def test_a_sweep_in_pieces_is_design_many(self):
        arrays = dict(QUANTITIES, rh=np.geomspace(5.0, 500.0, 61)[:, None], ki2d=np.array([0.02, 0.005, 0.001]))
        whole = nk204.design_many(**arrays)
        for partitions in PARTITIONINGS:
            with self.subTest(partitions=partitions):
                split = nk204.dask.sweep(self.client, partitions=partitions, **arrays)
                self.assertEqual(split.shape, whole.shape)
                self.assertEqual(split.tobytes(), whole.tobytes())

    def test_ranges_cover_every_index_once(self):
        for n, parts in [(10, 3), (4099, 7), (2, 5), (1, 1)]:
            pieces = nk204.dask.ranges(n, parts)
            self.assertEqual([i for b, e in pieces for i in range(b, e)], list(range(n)))


if __name__ == "__main__":
    unittest.main()
