"""The Python module's speed, each figure against its peer in the same run:
- design_many over 10^5 data sets against a Python loop of nk204.design (per design) and
  against the engine's own loop (build/bench/design_loop, one thread), design_many on one
  thread and on every core;
- nk204.tolerance of 10^6 samples on one thread against a vectorised numpy script of the same
  figures (VSWR at F1, the power share at F1, MKI at 2..9 F1, yield and percentiles) on one core;
- with --dask N: nk204.dask.tolerance of N samples on a LocalCluster of 8 single-thread worker
  processes against one.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [BUILD] [--dask N]
"""
import os

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import subprocess
import sys
import tempfile
import time

import numpy as np
import nk204

DASK = int(sys.argv.pop(sys.argv.index("--dask") + 1)) if "--dask" in sys.argv else 0
if DASK:
    sys.argv.remove("--dask")
BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
N = 100_000
SAMPLES = 1_000_000


def best_of(runs, f):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def data_sets():
    rh = np.geomspace(2.0, 500.0, N // 10)
    ki2d = np.geomspace(0.003, 0.03, 10)
    return dict(f1=14e6, q=120.0, c1d=100e-12, rt=50.0, rh=rh[:, None], ki2d=ki2d[None, :], b=1.1)


def many():
    arrays = data_sets()
    one = best_of(3, lambda: nk204.design_many(**arrays, jobs=1)) / N
    every = best_of(3, lambda: nk204.design_many(**arrays)) / N
    rows = np.broadcast_arrays(arrays["rh"], arrays["ki2d"])
    rh, ki2d = rows[0].ravel(), rows[1].ravel()
    subset = range(0, N, 50)
    start = time.perf_counter()
    for i in subset:
        nk204.design(**dict(arrays, rh=float(rh[i]), ki2d=float(ki2d[i])))
    loop = (time.perf_counter() - start) / len(subset)
    # The engine's loop on the same data sets (the floats design_many designs).
    columns = np.zeros((N, 16), dtype=np.float32)
    slots = ["f1", "q", "c1d", "rt", "rh", "ki2d", "a", "b", None, None, "l1", "l3", "l5", "c2", "c4", "c6"]
    for k, name in enumerate(slots):
        if name is None:
            continue
        value = {"rh": rh, "ki2d": ki2d}.get(name, arrays.get(name, 0.0))
        columns[:, k] = np.float32(value)
    with tempfile.NamedTemporaryFile(suffix=".f32") as file:
        columns.tofile(file.name)
        engine = subprocess.run([os.path.join(BUILD, "bench", "design_loop"), file.name], capture_output=True,
                                text=True, check=True).stdout
    print(f"design_many, {N} data sets: {one * 1e9:.0f} ns/design on one thread, {every * 1e9:.0f} ns/design on "
          f"{os.cpu_count()} cores")
    print(f"Python loop of nk204.design: {loop * 1e9:.0f} ns/design -> design_many {loop / one:.0f} x (one thread), "
          f"{loop / every:.0f} x (every core)")
    print("engine loop (build/bench/design_loop, one thread): " + engine.strip().replace("\n", "; "))
    engine_ns = float(engine.splitlines()[1].split()[1])
    print(f"design_many one thread / engine design+verdict: {one * 1e9 / engine_ns:.2f}")


def numpy_tolerance(e, data, W1, R0, samples, seed, tol_c, tol_l, tol_q, vswr_max):
    """The figures of the tolerance run in numpy, vectorised over the samples (complex128)."""
    rng = np.random.default_rng(seed)

    def drawn(nominal, t):
        return nominal * (1 + t * (2 * rng.random(samples) - 1))

    C = {k: drawn(e[k], tol_c) if e[k] else np.zeros(samples) for k in ("C1", "C3", "C5")}
    L = {k: drawn(e[k], tol_l) if e[k] else np.zeros(samples) for k in ("L2", "L4", "L6")}
    Q = drawn(data["Q"], tol_q)
    r0 = data["F1"] * 6.28318 / Q
    RH, RT = data["RH"], data["RT"]

    def at(w):
        def shunt(c):
            return np.where(c != 0, 1j * w * c, 0)

        def arm(l):
            return r0 * l + 1j * w * l

        z = np.full(samples, RH, dtype=complex)
        ki = np.ones(samples, dtype=complex)
        for c, l in (("C5", "L6"), ("C3", "L4"), ("C1", "L2")):
            za = z + arm(L[l])
            ki = ki * za / z
            y = shunt(C[c])
            zin = 1 / (1 / za + y)
            ki = ki * (1 + za * y)
            z = zin
        return z, 1 / np.abs(ki)

    z1, _ = at(W1)
    gamma = np.abs((z1 - RT) / (z1 + RT))
    vswr = (1 + gamma) / (1 - gamma)
    share = RH / np.real(z1)
    mki = [at(n * W1)[1] for n in range(2, 10)]
    passed = (mki[0] <= data["KI2D"]) & (vswr <= vswr_max)
    figures = [vswr, share] + [20 * np.log10(m) for m in mki]
    percentiles = [np.percentile(f, [1, 5, 50, 95, 99], method="inverted_cdf") for f in figures]
    return passed.mean(), percentiles, int(np.argmax(vswr))


def tolerance():
    d = nk204.design(f1=1e6, q=100.0, c1d=5e-9, rt=50.0, rh=200.0, ki2d=0.005, b=1.1, order=3)
    engine = best_of(3, lambda: nk204.tolerance(d, samples=SAMPLES, jobs=1))
    every = best_of(3, lambda: nk204.tolerance(d, samples=SAMPLES))
    peer = best_of(3, lambda: numpy_tolerance(d.elements, d.data, d.W1, d.R0, SAMPLES, 1, 0.02, 0.05, 0.2, 1.5))
    print(f"tolerance, {SAMPLES} samples: nk204.tolerance {engine:.3f} s on one thread ({every:.3f} s on "
          f"{os.cpu_count()} cores), numpy script {peer:.3f} s on one core -> {peer / engine:.1f} x")


def dask_scaling(samples):
    import logging

    import distributed
    import nk204.dask

    d = nk204.design(f1=1e6, q=100.0, c1d=5e-9, rt=50.0, rh=200.0, ki2d=0.005, b=1.1, order=3)
    times = {}
    for workers in (1, 8):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=None,
                                      silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as client:
            start = time.perf_counter()
            nk204.dask.tolerance(client, d, samples=samples, partitions=4 * workers)
            times[workers] = time.perf_counter() - start
    print(f"dask tolerance, {samples} samples: 1 worker {times[1]:.2f} s, 8 workers {times[8]:.2f} s -> "
          f"{times[1] / times[8] / 8:.2f} of linear")


if __name__ == "__main__":
    many()
    tolerance()
    if DASK:
        dask_scaling(DASK)
