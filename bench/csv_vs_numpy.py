#!/usr/bin/env python3
"""A grid CSV of nkdesign, whole process, against a numpy script that computes the same
responses (ZO1 and KI of every design at every grid frequency) without writing them.

  /usr/bin/python3 bench/csv_vs_numpy.py [--nkdesign build/nkdesign] [--points 10000] [--rows 401]

The designs of the sweep (RH from 5 to 400 ohm on the worked example) are taken from nkdesign's
JSON first, untimed; numpy then evaluates the ladders at the grid's frequencies, in double,
vectorised over designs and frequencies. nkdesign designs every point, evaluates its grid and
writes the CSV to /dev/null. Each is timed three times; the least is kept.
"""
import argparse
import json
import os
import subprocess
import sys
import time

import numpy as np

BASE = ["--f1", "1M", "--q", "100", "--c1d", "5n", "--rt", "50", "--rh", "200", "--ki2d", "0.01", "--b", "1.1"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nkdesign", default=os.path.join(os.path.dirname(__file__), "..", "build", "nkdesign"))
    ap.add_argument("--points", type=int, default=10000)
    ap.add_argument("--rows", type=int, default=401)
    ap.add_argument("--jobs", default="1")
    args = ap.parse_args()
    sweep = ["--sweep", f"RH=5:400:{args.points}", "--grid", f"0.1:10:{args.rows}"]

    lines = subprocess.run([args.nkdesign, *BASE, *sweep[:2], "--format", "json"], capture_output=True,
                           text=True).stdout.splitlines()
    designs = [json.loads(l, parse_float=lambda t: float(np.float32(t))) for l in lines]
    designs = [d for d in designs if d["status"] == "accepted"]
    names = ["C1", "L1", "L2", "RL2", "C2", "C3", "L3", "L4", "RL4", "C4", "C5", "L5", "L6", "RL6", "C6"]
    e = {n: np.array([d["elements"][n] for d in designs])[:, None] for n in names}
    R0 = np.array([d["R0"] for d in designs])[:, None]
    RH = np.array([d["data"]["RH"] for d in designs])[:, None]
    F1 = np.array([d["data"]["F1"] for d in designs])[:, None]
    YG = np.array([complex(*d["data"]["YG"]) for d in designs])[:, None]
    multiples = np.logspace(np.log10(0.1), np.log10(10), args.rows)[None, :]

    def shunt(w, C, L):
        with np.errstate(divide="ignore", invalid="ignore"):
            y = 1j * w * C / (1 - w * w * L * C + 1j * w * L * C * R0)
        return np.where(C == 0, 0, y)

    def arm(w, L, RL, C):
        z = RL + 1j * w * L
        with np.errstate(divide="ignore", invalid="ignore"):
            a = z / (1 + 1j * w * C * z)
        return np.where(z == 0, 0, a)

    def responses():
        w = 2 * np.pi * F1 * multiples
        # From the load back to node 1: the impedance looking into each node, and the share of
        # each node's current that goes on towards the load.
        z = RH + arm(w, e["L6"], e["RL6"], e["C6"])
        y5 = shunt(w, e["C5"], e["L5"])
        share = 1 / (1 + y5 * z)
        z = 1 / (1 / z + y5) + arm(w, e["L4"], e["RL4"], e["C4"])
        y3 = shunt(w, e["C3"], e["L3"])
        share = share / (1 + y3 * z)
        z = 1 / (1 / z + y3) + arm(w, e["L2"], e["RL2"], e["C2"])
        y1 = shunt(w, e["C1"], e["L1"])
        share = share / (1 + y1 * z)
        ZO1 = 1 / (1 / z + y1)
        KI = share / (1 + YG * ZO1)
        return ZO1, KI

    best_numpy = min(timed(responses) for _ in range(3))
    cmd = [args.nkdesign, *BASE, *sweep, "--format", "csv", "--jobs", args.jobs]
    best_nk = float("inf")
    for _ in range(3):
        with open(os.devnull, "w") as null:
            start = time.perf_counter()
            subprocess.run(cmd, stdout=null, check=False)
            best_nk = min(best_nk, time.perf_counter() - start)
    print(f"{len(designs)} designs x {args.rows} rows")
    print(f"numpy responses (no writing): {best_numpy:.3f} s")
    print(f"nkdesign CSV, whole process, --jobs {args.jobs}: {best_nk:.3f} s")
    print(f"ratio numpy / nkdesign: {best_numpy / best_nk:.2f}")


def timed(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


if __name__ == "__main__":
    sys.exit(main())
