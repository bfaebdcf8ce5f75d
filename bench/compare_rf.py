#!/usr/bin/env python3
"""nkdesign's input match, grid and stress against a nodal solution of the ladder in double.

    bench/compare_rf.py BUILD_DIR [COUNT [SEED]]

The random data sets of compare_nk204.py (default 300) are designed by nkdesign with
--power P (P drawn from 0.01 to 10^4 W) and --grid 0.5:3:7, for --c1 free, --c1 fixed and
--order 3. Each accepted design is then solved again here: every element its own branch (C,
L, its loss R0*L or RLn, the parasitic capacitor across an arm; an arm without L and RL a
short), the generator a source current with YG across node 1, the node voltages by Gaussian
elimination of the admittance matrix. Against that solution at W1: the stress (every RMS
voltage, current and loss, P_in, the power balance, the efficiency, not above KPD; under a
load of VSWR 2 each worst at its phase and above every one of 72 phases); at every
grid point: ZO1, MKI and FAZA (modulo a turn) to single-precision accuracy; and against their
definitions from the written floats: gamma, return loss, VSWR, MKI_dB; the verdict (with
--harmonics 0dB --source-harmonics 3=-6dB): each harmonic's suppression in dB against the nodal
|KI| at W1 and n*W1, the match, the elements and KPD by their definitions. Data sets made to
fault (F1 above 1e20 Hz) are left out: their single-precision figures underflow.
"""
import cmath
import json
import math
import random
import subprocess
import sys
import tempfile
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_nk204 import random_set, vhod_line, f32  # noqa: E402


def solve(elements, R0, RH, YG, w):
    """Node voltages for a unit source current into node 1; returns a dict of figures."""
    e = elements
    # Nodes: 0 ground, 1, 3, 5, 7 (the load end), and one inner node per shunt branch.
    parent = {}

    def find(n):
        while parent.get(n, n) != n:
            n = parent[n]
        return n

    branches = []  # (a, b, admittance)

    def shunt(node, C, L):
        if C == 0:
            return
        inner = "s%d" % node
        branches.append((node, inner, 1j * w * C))
        Z = R0 * L + 1j * w * L
        if Z == 0:
            parent[inner] = 0  # C straight to ground
        else:
            branches.append((inner, 0, 1 / Z))

    def arm(a, b, L, RL, C):
        Z = RL + 1j * w * L
        if Z == 0:
            parent[find(b)] = find(a)  # a through connection: C is shorted
            return
        branches.append((a, b, 1 / Z))
        if C != 0:
            branches.append((a, b, 1j * w * C))

    shunt(1, e["C1"], e["L1"])
    arm(1, 3, e["L2"], e["RL2"], e["C2"])
    shunt(3, e["C3"], e["L3"])
    arm(3, 5, e["L4"], e["RL4"], e["C4"])
    shunt(5, e["C5"], e["L5"])
    arm(5, 7, e["L6"], e["RL6"], e["C6"])
    branches.append((7, 0, 1 / RH))
    branches.append((1, 0, complex(*YG)))
    nodes = sorted({find(n) for a, b, _ in branches for n in (a, b)} - {0}, key=str)
    index = {n: i for i, n in enumerate(nodes)}
    N = len(nodes)
    Y = [[0j] * (N + 1) for _ in range(N)]
    for a, b, y in branches:
        a, b = find(a), find(b)
        if a == b:
            continue
        for p, q in ((a, b), (b, a)):
            if p != 0:
                Y[index[p]][index[p]] += y
                if q != 0:
                    Y[index[p]][index[q]] -= y
    Y[index[find(1)]][N] = 1.0  # the source current
    for c in range(N):
        piv = max(range(c, N), key=lambda r: abs(Y[r][c]))
        Y[c], Y[piv] = Y[piv], Y[c]
        for r in range(N):
            if r != c and Y[r][c] != 0:
                f = Y[r][c] / Y[c][c]
                for k in range(c, N + 1):
                    Y[r][k] -= f * Y[c][k]
    V = {n: Y[index[n]][N] / Y[index[n]][index[n]] for n in nodes}

    def v(n):
        n = find(n)
        return 0j if n == 0 else V[n]

    out = {"V": {}, "I": {}, "I_C": {}, "V_L": {}, "P_loss": {}}
    V1 = v(1)
    I_in = 1.0 - complex(*YG) * V1  # into the network, past YG
    out["ZO1"] = V1 / I_in
    I_load = v(7) / RH
    out["KI"] = I_load  # per unit source current
    out["v7"] = v(7)
    out["V1"] = V1
    out["I_in"] = I_in
    for n, C, L in ((1, e["C1"], e["L1"]), (3, e["C3"], e["L3"]), (5, e["C5"], e["L5"])):
        if C == 0:
            continue
        I = (v(n) - v("s%d" % n)) * 1j * w * C
        out["V"]["C%d" % n] = v(n) - v("s%d" % n)
        out["I_C"]["C%d" % n] = I
        if L != 0:
            out["I"]["L%d" % n] = I
            out["V_L"]["L%d" % n] = v("s%d" % n)  # across the coil, L with R0*L
            out["P_loss"]["R0*L%d" % n] = (I, R0 * L)
    for n, a, b, L, RL, C in ((2, 1, 3, e["L2"], e["RL2"], e["C2"]), (4, 3, 5, e["L4"], e["RL4"], e["C4"]),
                              (6, 5, 7, e["L6"], e["RL6"], e["C6"])):
        Z = RL + 1j * w * L
        if Z == 0:
            continue
        across = v(a) - v(b)
        I = across / Z
        if C != 0:
            out["V"]["C%d" % n] = across
            out["I_C"]["C%d" % n] = across * 1j * w * C
        if L != 0:
            out["I"]["L%d" % n] = I
            out["V_L"]["L%d" % n] = across
        if RL != 0:
            out["P_loss"]["RL%d" % n] = (I, RL)
    return out


def rel(a, b):
    return abs(a - b) / max(abs(a), abs(b), 1e-300)


LOAD_VSWR = 2.0


def check_mismatch(lv, e, R0, RH, YG, W1, P, note, where):
    """The worst of each figure under a load of VSWR 2 (P into the load): the nodal solution at
    the phase given has that figure, and none of 72 phases around the circle has more."""
    rho = (LOAD_VSWR - 1) / (LOAD_VSWR + 1)

    def at(phase):
        G = cmath.rect(rho, phase)
        ZL = RH * (1 + G) / (1 - G)
        s = solve(e, R0, ZL, YG, W1)
        I_load = s["v7"] / ZL
        return s, math.sqrt(P / (abs(I_load) ** 2 * ZL.real))

    def figures(s, scale):
        out = {(g, n): abs(x) * scale for g in ("V", "I", "I_C", "V_L") for n, x in s[g].items()}
        out.update({("P_loss", n): abs(I * scale) ** 2 * R for n, (I, R) in s["P_loss"].items()})
        out[("P_in", None)] = (s["V1"] * scale * (s["I_in"] * scale).conjugate()).real
        return out

    note("load_vswr VSWR", rel(lv["VSWR"], LOAD_VSWR), 0, where)
    note("load_vswr P", rel(lv["P"], P), 0, where)
    worst = {}
    for group in ("V", "I", "I_C", "V_L", "P_loss"):
        for name, w in lv[group].items():
            value = w["value"] if group == "P_loss" else w["rms"]
            if group != "P_loss":
                note("load_vswr peak", rel(w["peak"], math.sqrt(2) * value), 1e-15, where)
            worst[(group, name)] = (value, w["phase_deg"])
    worst[("P_in", None)] = (lv["P_in"]["value"], lv["P_in"]["phase_deg"])
    note("load_vswr efficiency", rel(lv["efficiency"]["value"], P / lv["P_in"]["value"]), 1e-15, where)
    s0, k0 = at(0.0)
    if sorted(worst, key=str) != sorted(figures(s0, k0), key=str):
        note("load_vswr names", 1, 0, where)
        return
    for key, (value, phase_deg) in worst.items():
        s, k = at(math.radians(phase_deg))
        note("load_vswr %s at its phase" % key[0], rel(value, figures(s, k)[key]), 1e-9, where)
    for i in range(72):
        s, k = at(2 * math.pi * i / 72)
        for key, x in figures(s, k).items():
            note("load_vswr %s above the worst" % key[0], max(0.0, x / worst[key][0] - 1), 1e-9, where)


def main():
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
    nkdesign = os.path.join(build, "nkdesign")
    sets = [random_set(rng) for _ in range(count)]
    worst = {}
    failures = 0
    checked = 0

    def note(what, err, tol, where):
        nonlocal failures
        if err > worst.get(what, (-1,))[0]:
            worst[what] = (err, where)
        if not err <= tol:
            failures += 1
            if failures < 30:
                print("DIFFERENT", what, err, where)

    with tempfile.TemporaryDirectory() as d:
        vhod = os.path.join(d, "VHOD")
        with open(vhod, "w") as f:
            f.writelines(vhod_line(s) for s in sets)
        for args in ([], ["--c1", "fixed"], ["--order", "3"]):
            P = 10 ** rng.uniform(-2, 4)
            r = subprocess.run([nkdesign, "--format", "json", "--power", repr(P), "--load-vswr", repr(LOAD_VSWR),
                                "--grid", "0.5:3:7",
                                "--harmonics", "0dB", "--source-harmonics", "3=-6dB", *args, vhod],
                               capture_output=True, text=True)
            for line_no, line in enumerate(r.stdout.splitlines()):
                j = json.loads(line)
                if j["status"] != "accepted":
                    if j.get("stress") is not None:
                        note("stress of a design not accepted", 1, 0, line_no)
                    continue
                where = "%s set %d" % (args, line_no + 1)
                if j["data"]["F1"] > 1e20:
                    continue  # made to fault: its single-precision figures underflow
                checked += 1
                data = {k: (tuple(map(f32, v)) if isinstance(v, list) else f32(v)) for k, v in j["data"].items()}
                e = {k: f32(v) for k, v in j["elements"].items()}
                RT, RH, YG, R0, W1 = data["RT"], data["RH"], data["YG"], f32(j["R0"]), f32(j["W1"])
                for row in j["table"] + j["grid"]:
                    for key in ("F", "MKI", "FAZA"):
                        row[key] = f32(row[key])
                    row["ZO1"] = [f32(x) for x in row["ZO1"]]
                # The input at F1 against RT, from the stored ZO1 of the row at F1; with the matched
                # method the input the generator sees, with j Im(YG) across ZO1.
                z = complex(*j["table"][4]["ZO1"])
                seen = 1 / (1 / z + 1j * YG[1]) if j.get("method") == "matched" else z
                g = (seen - RT) / (seen + RT)
                inp = j["input"]
                note("input gamma (definition)", abs(complex(*inp["gamma"]) - g), 1e-15 * (1 + abs(g)), where)
                m = abs(g)
                if m < 1:
                    note("input VSWR (definition)", rel(inp["VSWR"], (1 + m) / (1 - m)), 1e-12, where)
                elif inp["VSWR"] is not None:
                    note("input VSWR for |gamma| >= 1", 1, 0, where)
                if m > 0:
                    # A few units of double's rounding in gamma, which the matched method makes small.
                    note("input return loss (definition)", abs(inp["return_loss_dB"] + 20 * math.log10(m)),
                         1e-9 + 1e-14 / m, where)
                # ZO1 at W1 against the nodal solution: the single-precision evaluation.
                s = solve(e, R0, RH, YG, W1)
                note("ZO1 at F1 (float evaluation)", abs(s["ZO1"] - z) / abs(s["ZO1"]), 2e-4, where)
                # The stress at P.
                st = j["stress"]
                scale = math.sqrt(P * RH) / abs(s["v7"])  # source current for P into RH
                note("stress P", rel(st["P"], P), 1e-15, where)
                if st["circuit"] != "designed":
                    note("stress circuit", 1, 0, where)
                for group, peak in (("V", "V_peak"), ("I", "I_peak"), ("I_C", "I_C_peak"), ("V_L", "V_L_peak")):
                    if sorted(st[group]) != sorted(s[group]) or sorted(st[peak]) != sorted(s[group]):
                        note("stress %s names %s vs %s" % (group, sorted(st[group]), sorted(s[group])), 1, 0, where)
                        continue
                    for name, x in s[group].items():
                        note("stress %s %s" % (group, name), rel(st[group][name], abs(x) * scale), 1e-9, where)
                        note("stress %s %s" % (peak, name), rel(st[peak][name], math.sqrt(2) * st[group][name]), 1e-15,
                             where)
                if sorted(st["P_loss"]) != sorted(s["P_loss"]):
                    note("stress loss names", 1, 0, where)
                total_loss = 0.0
                for name, (I, R) in s["P_loss"].items():
                    loss = abs(I * scale) ** 2 * R
                    total_loss += loss
                    if name in st["P_loss"]:
                        note("stress P_loss " + name, rel(st["P_loss"][name], loss), 1e-9, where)
                P_in = (s["V1"] * scale * (s["I_in"] * scale).conjugate()).real
                note("stress P_in", rel(st["P_in"], P_in), 1e-9, where)
                note("stress power balance", rel(P_in, P + total_loss), 1e-9, where)
                note("stress efficiency", rel(st["efficiency"], P / P_in), 1e-9, where)
                note("stress KPD", rel(f32(st["KPD"]), f32(j["KPD"])), 0, where)
                if st["efficiency"] > j["KPD"] * (1 + 1e-6):
                    note("efficiency above KPD", st["efficiency"] - j["KPD"], 0, where)
                check_mismatch(st["load_vswr"], e, R0, RH, YG, W1, P, note, where)
                # The verdict: each harmonic's suppression against the nodal solution at W1 and at
                # n*W1 (the generator's third harmonic 6 dB below its fundamental), the match
                # the input's VSWR, the elements and KPD by their definitions, meets all of them.
                verdict = j["verdict"]
                criteria = {(c["name"], c.get("n")): c for c in verdict["criteria"]}
                KI1 = abs(solve(e, R0, RH, YG, W1)["KI"])
                for n in range(2, 10):
                    c = criteria.get(("harmonic", n))
                    if c is None:
                        note("verdict harmonic %d missing" % n, 1, 0, where)
                        continue
                    KIn = abs(solve(e, R0, RH, YG, f32(n * W1))["KI"])
                    if KIn > 0 and KI1 > 0 and c["value_dB"] is not None:
                        want = 20 * math.log10(KI1 / KIn) + (6 if n == 3 else 0)
                        note("verdict harmonic dB (nodal)", abs(c["value_dB"] - want), 1e-4, where)
                        if c["met"] != (c["value_dB"] >= 0):
                            note("verdict harmonic met", 1, 0, where)
                match = criteria[("match", None)]
                if match["VSWR"] != inp["VSWR"] or match["met"] != (inp["VSWR"] is not None and inp["VSWR"] <= 1.5):
                    note("verdict match", 1, 0, where)
                designed = ["C1", "L2", "C3", "L4", "C5", "L6"][:2 + (j["variant"] or 0)]
                failing = [name for name in designed if not e[name] > 0]
                if criteria[("elements", None)]["failing"] != failing:
                    note("verdict elements", 1, 0, where)
                if criteria[("KPD", None)]["met"] != (0 < j["KPD"] <= 1):
                    note("verdict KPD", 1, 0, where)
                if verdict["meets"] != all(c["met"] for c in verdict["criteria"]):
                    note("verdict meets", 1, 0, where)
                # The grid.
                for row in j["grid"]:
                    k = row["F"] / data["F1"]
                    w = f32(k * W1)
                    s = solve(e, R0, RH, YG, w)
                    zr = complex(*row["ZO1"])
                    note("grid ZO1 (float evaluation)", abs(s["ZO1"] - zr) / abs(s["ZO1"]), 2e-4, where)
                    note("grid MKI (float evaluation)", rel(row["MKI"], abs(s["KI"])), 2e-4, where)
                    d = (row["FAZA"] - cmath.phase(s["KI"])) / (2 * math.pi)
                    note("grid FAZA (turns)", abs(d - round(d)), 1e-4, where)
                    note("grid MKI_dB (definition)", abs(row["MKI_dB"] - 20 * math.log10(row["MKI"])), 1e-12, where)
                    # With the matched method, the input the generator sees: its susceptance, given at
                    # W1, is that of a capacitance (or an inductance when negative) at w.
                    # (Its w comes here from the row's F, within a float's rounding of the engine's.)
                    loose = j.get("method") == "matched" and YG[1] != 0
                    if loose:
                        B = YG[1] * (w / W1) if YG[1] >= 0 else YG[1] * (W1 / w)
                        zr = 1 / (1 / zr + 1j * B)
                    g = (zr - RT) / (zr + RT)
                    if row["return_loss_dB"] is not None and abs(g) > 0:
                        note("grid return loss (definition)", abs(row["return_loss_dB"] + 20 * math.log10(abs(g))),
                             1e-5 if loose else 1e-9, where)
                    if abs(g) < 1:
                        note("grid VSWR (definition)", rel(row["VSWR"], (1 + abs(g)) / (1 - abs(g))),
                             1e-6 if loose else 1e-12, where)
                    elif row["VSWR"] is not None:
                        note("grid VSWR for |gamma| >= 1", 1, 0, where)
    for what, (err, where) in sorted(worst.items()):
        print("%-40s worst %.3g  (%s)" % (what, err, where))
    print("accepted designs checked: %d, figures beyond their bound: %d" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
