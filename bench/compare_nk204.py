#!/usr/bin/env python3
"""nkdesign --format json against nk204 run through its dialogue, on the same data sets.

    bench/compare_nk204.py BUILD_DIR [COUNT [SEED]]

COUNT random data sets (default 300) over every path (C1 free; SD negative, then C1 kept and
the third order; C1 kept; a second order that misses KI2D; the four variants; not met by MKI;
a fault), and a fixed list of extreme ones (denormal, huge, zero parasitics and YG), go
through nkdesign from one VHOD file for --c1 free, --c1 fixed and --order 3, and through
nk204 one exercise at a time with the answers of the path nkdesign reports (P = 2 with the C1
answer 0 or 2 and the remedy 2, or P = 3). Every figure nk204 shows (SD, RH2S, the twelve
elements, KPD, the eighteen table rows, the KI2D report, the fault) is written again from
nkdesign's float with the program's record editing (the 16 correctly rounded digits, then
half up to the field's digits) and must be the same text. Exit status 1 on any difference.
"""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
from collections import Counter


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def shortest(x):
    x = f32(x)
    if x == 0:
        return "0"
    for n in range(1, 10):
        t = "%.*g" % (n, x)
        if f32(float(t)) == x:
            return t
    return repr(x)


def decimal_form(x):
    """sign, digit string (16 correctly rounded digits, trailing zeros dropped), P."""
    if x == 0:
        return "", "0", 0
    s = "%.15e" % abs(x)
    mant, exp = s.split("e")
    digits = mant.replace(".", "").rstrip("0") or "0"
    return ("-" if x < 0 else ""), digits, int(exp) + 1


def edit_real(x, form, w, d):
    """The program's record editing of a real value (E, F, G or list-directed "L")."""
    sign, D, P = decimal_form(x)
    kind = form
    if form == "F":
        n, m = P, d + P
    elif form == "E":
        n, m = 0, d
    elif form == "G":
        if 0 <= P <= d:
            n, m, kind = P, d, "Gfixed"
        else:
            n, m, kind = 0, d, "E"
    else:
        w, d = 15, 6
        if 1 <= P <= 7:
            n, m, kind = P, 6 + P, "F"
        else:
            n, m, kind = 1, 7, "E"
    fixed = kind in ("F", "Gfixed")
    if form in ("F", "G") and fixed and n < -d:
        n, m, digits, sign = -d, 0, [], ""
    else:
        keep = min(m, 7)
        digits = list(D[:keep].ljust(keep, "0"))
        if m == 0:
            if D[0] >= "5":
                digits, n, m = ["1"], n + 1, m + 1
        elif keep < len(D) and D[keep] >= "5":
            i = keep - 1
            while i >= 0 and digits[i] == "9":
                digits[i] = "0"
                i -= 1
            if i >= 0:
                digits[i] = str(int(digits[i]) + 1)
            else:
                digits = ["1"] + ["0"] * (keep - 1)
                P += 1
                if kind == "F":
                    n, m = n + 1, m + 1
                elif kind == "Gfixed":
                    n += 1
        if all(c == "0" for c in digits):
            sign = ""
    padded = digits + ["0"] * max(0, max(n, m) - len(digits))
    out = sign
    if n == 0 and m == 0:
        out += "0"
    if n > 0:
        out += "".join(padded[:n])
    out += "."
    if n < 0:
        out += "0" * (-n)
    out += "".join(padded[max(n, 0):m])
    if kind == "Gfixed":
        out += "    "
    elif kind == "E":
        e = P - n if x != 0 else P
        if -99 <= e <= 99:
            out += "E" + ("+" if e >= 0 else "-") + "%02d" % abs(e)
        elif -999 <= e <= 999:
            out += ("+" if e >= 0 else "-") + "%03d" % abs(e)
        else:
            return "*" * w
    if len(out) > w:
        return "*" * w
    return out.rjust(w)


def fmt(x, form, w, d=0):
    return edit_real(float(f32(x)), form, w, d)


def random_set(rng):
    kind = rng.random()
    F1 = 1.0 if rng.random() < 0.1 else 10 ** rng.uniform(4, 8.5)
    Q = rng.uniform(10, 300)
    RT = 10 ** rng.uniform(0, 2.5)
    RH = RT * 10 ** rng.uniform(-1.5, 1.5)
    W1 = F1 * 6.28318
    u = 10 ** rng.uniform(-1.2, 1.5)
    C1D = u / (W1 * RT)
    KI2D = 10 ** rng.uniform(-4.5, 0.7)
    if kind < 0.04:
        F1 = 1e30  # W1 squared overflows
    elif kind < 0.08:
        RH = RT * (1 + rng.uniform(0, 1) / (4 * Q * Q))  # below the SD limit: negative elements
    parasitic = rng.random() < 0.6
    p = lambda scale: rng.uniform(0, 0.05) * scale if parasitic and rng.random() < 0.7 else 0.0
    YG = (0.0, 0.0) if rng.random() < 0.4 else (rng.uniform(0, 2) / RT, rng.uniform(-1, 1) / RT)
    return [F1, Q, C1D, RT, RH, KI2D, rng.uniform(0, 2), rng.uniform(0.3, 3), YG,
            p(RT / W1), p(RT / W1), p(RT / W1), p(1 / (W1 * RT)), p(1 / (W1 * RT)), p(1 / (W1 * RT))]


def edge_sets():
    """Extreme values of one quantity at a time in the worked example of the third order."""
    base = [1e6, 100, 5e-9, 50, 200, 0.02, 0, 1.1, (0, 0), 0, 0, 0, 0, 0, 0]
    edges = [(0, [1e-45, 1e-38, 1e-30, 1e20, 1e30, 1e38, 3e38]), (1, [1e-45, 1e-6, 1e38]),
             (2, [1e-45, 1e-20, 1e30, 3e38]), (3, [1e-45, 1e-30, 1e30, 3e38]),
             (4, [1e-45, 1e-30, 1e30, 3e38, 50, 50.0001]), (5, [0, -1, 1e38, 1e-45]), (7, [0, 1e38, -1e38]),
             (8, [(1e38, 1e38), (1e-45, 0), (0, -1e38)]), (9, [1e-45, 1e-3, 1]), (12, [1e-45, 1e-9, 1e-3, 1])]
    for i, values in edges:
        for v in values:
            s = list(base)
            s[i] = v
            yield s


def vhod_line(s):
    parts = [shortest(v) for v in s[:8]]
    parts.append("(%s,%s)" % (shortest(s[8][0]), shortest(s[8][1])))
    parts += [shortest(v) for v in s[9:]]
    return " ".join(parts) + "\n"


def answers(choice, path):
    if choice == "3":
        a = "3\n"
    elif choice == "free":
        a = "2\n0\n\n"  # the pause after SD
        if "kept" in path:
            a += "\n\n2\n"  # after RO2S, after RH2S, then the remedy
    else:
        a = "2\n2\n\n"  # the pause after RH2S
        if "third" in path:
            a += "2\n"
    return a + "\n" * 12


def run_nk204(nk204, line, ans):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "VHOD"), "w") as f:
            f.write(line)
        r = subprocess.run([nk204], input=("1\n1\n" + ans).encode(), cwd=d, capture_output=True, timeout=20)
        vyhod = b""
        if os.path.exists(os.path.join(d, "VYHOD")):
            with open(os.path.join(d, "VYHOD"), "rb") as f:
                vyhod = f.read()
    return r.returncode, r.stdout.decode("cp866"), vyhod.decode("cp866")


ELEMENTS_SHOWN = ["L1", "L2", "L3", "L4", "L5", "L6", "C1", "C2", "C3", "C4", "C5", "C6"]


def compare(j, code, console, vyhod, problems):
    def bad(what):
        problems.append(what)

    if code != 0:
        return bad("nk204 exit %d" % code)
    records = vyhod.split("\r\n")
    if records and records[-1] == "":
        records.pop()
    status = j["status"]
    # The second-order figures nk204 shows on the console.
    if "free" in j["path"] and j["SD"] is not None:
        want = " SD=" + fmt(j["SD"], "L", 15)
        if want not in console:
            bad("SD: want %r" % want)
    if j["RH2S"] is not None and ("kept" in j["path"]):
        want = "RH=RH2S\r\n" + fmt(j["RH2S"], "L", 15)
        if want not in console:
            bad("RH2S: want %r" % want)
    if status != "accepted":
        if len(records) != 2:
            return bad("%s: %d records in VYHOD" % (status, len(records)))
        if j["reason"]["kind"] == "ki2":
            want = " ВЫ ЗАДАЛИ KI2D=" + fmt(j["data"]["KI2D"], "G", 10, 5) + "ПОЛУЧЕНО" + fmt(j["reason"]["MKI"], "G", 10, 5)
            if want not in console:
                bad("ki2 report: want %r" % want)
        else:
            if "ЗНАЧЕНИЕ " + j["reason"]["quantity"] + " НЕ ОПРЕДЕЛЕНО" not in console:
                bad("fault %s not named on the console" % j["reason"]["quantity"])
        return
    if len(records) != 22:
        return bad("accepted: %d records in VYHOD" % len(records))
    el = j["elements"]
    res = records[1]
    for name in ELEMENTS_SHOWN:
        want = " " + name + "=" + fmt(el[name], "G", 10, 3)
        if want not in res:
            bad("%s: want %r in %r" % (name, want, res))
    want = "KPD=" + fmt(j["KPD"], "F", 8, 3) + "*****"
    if not res.endswith(want):
        bad("KPD: want %r" % want)
    for i, row in enumerate(j["table"]):
        fields = [fmt(row["F"], "G", 9, 2), fmt(row["ZO1"][0], "G", 9, 2), fmt(row["ZO1"][1], "G", 9, 2),
                  fmt(row["MKI"], "G", 9, 2), fmt(row["FAZA"], "G", 9, 2)]
        want = " " + "   ".join(fields)
        if records[3 + i] != want:
            bad("row %d: %r, want %r" % (i, records[3 + i], want))
    # The accepted check is the row at 2*F1.
    if j["checks"][-1].get("MKI") != j["table"][10]["MKI"]:
        bad("last check MKI %r is not the MKI at 2*F1 %r" % (j["checks"][-1], j["table"][10]["MKI"]))


def main():
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    sets = [random_set(rng) for _ in range(count)] + list(edge_sets())
    count = len(sets)
    nk204 = os.path.join(build, "nk204")
    nkdesign = os.path.join(build, "nkdesign")
    tally = Counter()
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        vhod = os.path.join(d, "VHOD")
        with open(vhod, "w") as f:
            f.writelines(vhod_line(s) for s in sets)
        for choice, args in (("free", []), ("fixed", ["--c1", "fixed"]), ("3", ["--order", "3"])):
            # nk204's method: --method legacy (nkdesign's default, the matched method, is not nk204's).
            r = subprocess.run([nkdesign, "--format", "json", "--method", "legacy", *args, vhod],
                               capture_output=True, text=True)
            lines = [json.loads(x) for x in r.stdout.splitlines()]
            if r.returncode not in (0, 1, 3) or len(lines) != count:
                print("nkdesign %s: exit %d, %d lines: %s" % (choice, r.returncode, len(lines), r.stderr))
                failures += 1
                continue
            for s, j in zip(sets, lines):
                if j["status"] == "error":
                    tally[(choice, "error")] += 1
                    continue
                negative = j["elements"] is not None and min(j["elements"].values()) < 0
                key = (choice, j["status"], "/".join(j["path"]), "variant %s" % j["variant"],
                       j["reason"]["kind"] if j["reason"] else "", "negative elements" if negative else "")
                tally[key] += 1
                problems = []
                code, console, vyhod = run_nk204(nk204, vhod_line(s), answers(choice, j["path"]))
                compare(j, code, console, vyhod, problems)
                if problems:
                    failures += 1
                    print("DIFFERENT", choice, vhod_line(s).strip())
                    for p in problems[:6]:
                        print("   ", p)
    for key, n in sorted(tally.items(), key=str):
        print("%5d" % n, *key)
    print("designs compared: %d, different: %d" % (sum(tally.values()), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
