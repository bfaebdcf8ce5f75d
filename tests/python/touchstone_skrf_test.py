"""The Touchstone files of nkdesign read by scikit-rf as they are, against an independent
nodal solution of the ladder from the element values of the JSON line.

Usage: touchstone_skrf_test.py NKDESIGN
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
    import skrf
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

NKDESIGN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign"

TASKS = [
    # name, nkdesign options
    ("worked example, second order", ["--f1", "1M", "--q", "100", "--c1d", "5n", "--rt", "50", "--rh", "200",
                                      "--ki2d", "0.01", "--b", "1.1"]),
    ("third order with parasitics and YG", ["--f1", "7M", "--q", "150", "--c1d", "1n", "--rt", "12.5", "--rh", "50",
                                            "--ki2d", "0.02", "--b", "1.1", "--order", "3", "--l1", "10n",
                                            "--l3", "4n", "--c2", "20p", "--c4", "15p", "--c6", "5p",
                                            "--yg", "0.001,0.01"]),
]


def two_port_y(e, r0, f):
    """The 2x2 admittance matrix between node 1 and the load end, by nodal analysis of the
    ladder alone (no generator, no load): nodes 1, 3, 5, load; an arm with no inductor is a
    through connection (a parasitic capacitance across it is shorted), and joins its two nodes."""
    w = 2 * np.pi * f
    nodes = [0, 1, 2, 3]  # node 1, node 3, node 5, load
    parent = list(nodes)

    def find(n):
        while parent[n] != n:
            n = parent[n]
        return n

    arms = [(0, 1, "L2", "RL2", "C2"), (1, 2, "L4", "RL4", "C4"), (2, 3, "L6", "RL6", "C6")]
    for a, b, L, RL, C in arms:
        if e[L] == 0:
            parent[find(b)] = find(a)
    Y = np.zeros((4, 4), dtype=complex)

    def add(a, b, y):
        a, b = find(a), find(b)
        if a == b:
            return
        Y[a, a] += y
        Y[b, b] += y
        Y[a, b] -= y
        Y[b, a] -= y

    def ground(a, y):
        a = find(a)
        Y[a, a] += y

    for node, C, L in [(0, "C1", "L1"), (1, "C3", "L3"), (2, "C5", "L5")]:
        if e[C] != 0:
            z = 1 / (1j * w * e[C]) + 1j * w * e[L] + r0 * e[L]
            ground(node, 1 / z)
    for a, b, L, RL, C in arms:
        if e[L] != 0:
            add(a, b, 1 / (e[RL] + 1j * w * e[L]) + 1j * w * e[C])
    keep = sorted({find(0), find(3)})
    inner = [n for n in sorted(set(find(n) for n in nodes)) if n not in keep]
    p1, p2 = find(0), find(3)
    assert p1 != p2
    A = Y[np.ix_([p1, p2], [p1, p2])]
    if inner:
        B = Y[np.ix_([p1, p2], inner)]
        C = Y[np.ix_(inner, [p1, p2])]
        D = Y[np.ix_(inner, inner)]
        A = A - B @ np.linalg.solve(D, C)
    return A


def s_from_y(Y, z1, z2):
    """S-parameters of a two-port admittance matrix against the references z1 and z2."""
    G = np.diag([1 / np.sqrt(z1), 1 / np.sqrt(z2)])
    Zr = np.diag([z1, z2])
    I = np.eye(2)
    # S = G (I - Zr Y) (I + Zr Y)^-1 G^-1
    return G @ (I - Zr @ Y) @ np.linalg.inv(I + Zr @ Y) @ np.linalg.inv(G)


class TouchstoneThroughScikitRf(unittest.TestCase):
    def run_nkdesign(self, folder, options):
        done = subprocess.run([NKDESIGN, *options, "--format", "json"], cwd=folder, capture_output=True, text=True)
        # 3: designed, but not meeting the default requirements (the design with parasitics and
        # YG is mismatched at F1); its files are written all the same.
        self.assertIn(done.returncode, (0, 3), done.stderr)
        # Every float of the line is the shortest decimal that reads back to the stored single
        # value: read it back to that value, which is what the files were computed from.
        return json.loads(done.stdout.splitlines()[0], parse_float=lambda t: float(np.float32(t)))

    def test_version_1_1_reads_back_with_its_one_reference(self):
        for name, task in TASKS:
            for z0 in (None, 75.0):
                with self.subTest(task=name, z0=z0), tempfile.TemporaryDirectory() as folder:
                    extra = ["--z0", str(z0)] if z0 else []
                    line = self.run_nkdesign(folder, task + ["--touchstone", "d.s2p", "--touchstone-version", "1.1",
                                                             "--grid", "0.25:10:57"] + extra)
                    network = skrf.Network(os.path.join(folder, "d.s2p"))
                    reference = z0 if z0 else line["data"]["RH"]
                    self.assertEqual(network.number_of_ports, 2)
                    self.assertTrue(np.allclose(network.z0, reference, rtol=0, atol=0))
                    self.assertEqual(len(network.f), 57)
                    f1 = line["data"]["F1"]
                    expected_f = f1 * np.logspace(np.log10(0.25), np.log10(10), 57)
                    self.assertTrue(np.allclose(network.f, expected_f, rtol=1e-9))
                    for f, s in zip(network.f, network.s):
                        want = s_from_y(two_port_y(line["elements"], line["R0"], f), reference, reference)
                        self.assertLess(np.max(np.abs(s - want)), 1e-9 * max(1.0, np.max(np.abs(want))),
                                        f"{f} Hz: {s} against {want}")

    def test_version_1_1_gives_the_input_impedance_at_F1(self):
        name, task = TASKS[1]
        with tempfile.TemporaryDirectory() as folder:
            line = self.run_nkdesign(folder, task + ["--touchstone", "d.s2p", "--touchstone-version", "1.1",
                                                     "--grid", "1:1:1"])
            network = skrf.Network(os.path.join(folder, "d.s2p"))
            d = line["data"]
            # S against RH at both ports, port 2 loaded by RH (its reference): the input
            # impedance of port 1 is Z0 (1 + S11) / (1 - S11). (Debian's scikit-rf 0.15.4
            # cannot renormalise with Debian's numpy, so this is done here.)
            s11 = network.s[0, 0, 0]
            z0 = network.z0[0, 0].real
            z_port = z0 * (1 + s11) / (1 - s11)
            # ZO1 is the ladder's input impedance, YG outside it (the table row at F1; its
            # W is 6.28318 F1 where the file's is 2 pi F1, 5e-7 apart).
            zo1 = complex(*line["table"][4]["ZO1"])
            self.assertEqual(line["table"][4]["F"], d["F1"])
            self.assertLess(abs(z_port - zo1), 1e-4 * abs(zo1))


if __name__ == "__main__":
    unittest.main()
