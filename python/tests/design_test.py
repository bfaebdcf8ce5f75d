"""nk204.design against nkdesign: on every path of the design the module's values, put in the
form of the JSON line, are nkdesign's, bit for bit; a value nkdesign refuses raises nk204.Error
with nkdesign's message.

Usage: design_test.py NKDESIGN   (with the module on PYTHONPATH)
"""
import json
import math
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

# The members nkdesign computes in double (rf/match.h, the grid's dB); every other number is an
# engine float.
DOUBLES = {"gamma", "return_loss_dB", "VSWR", "MKI_dB", "S21", "insertion_loss_dB"}
# The members the module gives as nkdesign's line has them (parsed from its JSON).
FROM_THE_LINE = {"verdict"}

EXAMPLE = dict(f1=1.0, q=100.0, c1d=0.159, rt=1.0, rh=0.1, ki2d=10.1, a=1.1, b=1.1, yg=1 + 0j)


def worked(ki2d, rh=200.0):
    return dict(f1=1e6, q=100.0, c1d=5e-9, rt=50.0, rh=rh, ki2d=ki2d, b=1.1)


# The paths are those of the legacy method, where nkdesign has methods.
LEGACY = {"method": "legacy"} if "--method" in subprocess.run([NKDESIGN, "--help"], capture_output=True,
                                                                text=True).stdout else {}

# The paths of the design (those of tests/nkdesign_paths_test.cc): name, quantities, choices,
# the path and status expected.
PATHS = [
    ("C1 free accepted", EXAMPLE, {}, ["free"], "accepted"),
    ("SD negative, C1 kept, then the third order", dict(EXAMPLE, rh=5.0), {}, ["free", "kept", "third"], "accepted"),
    ("C1 kept accepted", EXAMPLE, {"c1": "fixed"}, ["kept"], "accepted"),
    ("C1 kept, then the third order", worked(0.021), {"c1": "fixed"}, ["kept", "third"], "accepted"),
    ("order 3, variant 1", worked(0.021), {"order": 3}, ["third"], "accepted"),
    ("order 3, variant 2", worked(0.019), {"order": 3}, ["third"], "accepted"),
    ("order 3, variant 3", worked(0.01), {"order": 3}, ["third"], "accepted"),
    ("order 3, variant 4", worked(0.005), {"order": 3}, ["third"], "accepted"),
    ("cannot be met by MKI", worked(1e-6), {"order": 3}, ["third"], "infeasible"),
    ("cannot be met by a fault", dict(EXAMPLE, f1=1e30), {}, ["free"], "infeasible"),
    ("a variant fault passed over", worked(0.2, 5.0), {"order": 3}, ["third"], "accepted"),
    ("parasitics, YG and a grid", dict(worked(0.01), l1=2e-9, l3=3e-9, l5=4e-9, c2=5e-12, c4=6e-12, c6=7e-12,
                                        yg=0.001 + 0.01j), {"order": 3, "grid": (0.5, 5.0, 7)}, ["third"],
     "accepted"),
    ("requirements given", worked(0.01), {"order": 3, "requirements": {"harmonics": "3=30dB,45dB", "vswr_max": 1.05,
                                                                        "band": (0.9e6, 1.1e6)}}, ["third"],
     "accepted"),
]


def command_line(quantities, choices):
    """nkdesign's options for the same values, written here from the Python values."""
    args = []
    for name, value in quantities.items():
        text = f"{value.real!r},{value.imag!r}" if isinstance(value, complex) else repr(value)
        args += ["--" + name, text]
    for name, value in choices.items():
        if name == "requirements":
            args += command_line({}, {k.replace("_", "-"): v for k, v in value.items()})
            continue
        args += ["--" + name, ":".join(map(repr, value)) if isinstance(value, tuple) else str(value)]
    return args


def run_nkdesign(args):
    return subprocess.run([NKDESIGN, *args], capture_output=True, text=True)


def float32_bits(x):
    return int(np.float32(x).view(np.uint32))


class DesignIsNkdesign(unittest.TestCase):
    def same(self, module, line, where):
        """Every member of nkdesign's line is the module's: a double exactly, a float as the
        same float32 (and the module's value is that float exactly), null as None or NaN."""
        if isinstance(line, dict):
            self.assertIsInstance(module, dict, where)
            self.assertEqual(list(module), list(line), where)
            for key in line:
                self.same_member(key, module[key], line[key], f"{where}.{key}")
        elif isinstance(line, list):
            self.assertEqual(len(module), len(line), where)
            for i, (m, j) in enumerate(zip(module, line)):
                self.same(m, j, f"{where}[{i}]")
        elif line is None:
            self.assertTrue(module is None or (isinstance(module, float) and not math.isfinite(module)),
                            f"{where}: {module!r} for null")
        elif isinstance(line, (bool, str)) or isinstance(line, int) and not isinstance(module, float):
            self.assertEqual(module, line, where)
        else:
            self.assertEqual(float(np.float32(module)), module, f"{where}: {module!r} is not a float32")
            self.assertEqual(float32_bits(module), float32_bits(line), f"{where}: {module!r} is not {line!r}")

    def same_member(self, key, module, line, where):
        if key in FROM_THE_LINE:
            self.assertEqual(module, line, where)
        elif key in DOUBLES and line is not None:
            values = line if isinstance(line, list) else [line]
            got = module if isinstance(module, list) else [module]
            self.assertEqual(got, values, where)
        else:
            self.same(module, line, where)

    def test_every_path_gives_nkdesigns_json_line(self):
        for name, quantities, choices, path, status in PATHS:
            with self.subTest(name):
                choices = dict(LEGACY, **choices)
                run = run_nkdesign(command_line(quantities, choices) + ["--format", "json"])
                self.assertIn(run.returncode, (0, 3), run.stderr)  # 3: designed, not meeting the requirements
                line = json.loads(run.stdout)
                d = nk204.design(**quantities, **choices)
                self.assertEqual(d.path, path)
                self.assertEqual(d.status, status)
                self.assertEqual(d.json, run.stdout)
                del line["index"]
                self.same(d.to_dict(), line, "line")

    def test_the_table_holds_the_engine_types(self):
        d = nk204.design(**worked(0.01), order=3)
        self.assertEqual(d.table.shape, (18,))
        self.assertEqual(d.table.dtype["ZO1"], np.complex64)
        self.assertEqual(d.table.dtype["MKI"], np.float32)
        # The rows at 2 F1 ... 9 F1 are the harmonics.
        np.testing.assert_array_equal(d.table["F"][10:], np.float32(1e6) * np.arange(2, 10, dtype=np.float32))

    def test_a_quantity_as_nkdesigns_text_is_the_same_design(self):
        by_text = nk204.design(f1="1M", q="100", c1d="5n", rt="50", rh="200", ki2d="10m", b="1.1", order=3)
        self.assertEqual(by_text.json, nk204.design(**worked(0.01), order=3).json)


class ErrorsAreNkdesigns(unittest.TestCase):
    # A bad value of the data set or of an option: the module's message is nkdesign's (its
    # standard error without the program's name and the data set's number).
    BAD = [
        ("a quantity not above 0", dict(q=-5.0)),
        ("KI2D not a current ratio", dict(ki2d=-40.0)),
        ("two quantities at once", dict(rt=0.0, l3=-1e-9)),
        ("Re(YG) below 0", dict(yg=-1 + 0j)),
        ("not a number", dict(f1="1x")),
        ("beyond every float", dict(c1d=1e300)),
        ("an order that is none", dict(order=4)),
        ("a C1 that is neither", dict(c1="kept")),
    ]

    def test_the_message_is_nkdesigns(self):
        for name, change in self.BAD:
            with self.subTest(name):
                quantities = dict(worked(0.01))
                choices = {}
                for key, value in change.items():
                    (choices if key in ("order", "c1") else quantities)[key] = value
                args = []
                for key, value in quantities.items():
                    text = value if isinstance(value, str) else (
                        f"{value.real!r},{value.imag!r}" if isinstance(value, complex) else repr(value))
                    args += ["--" + key, text]
                for key, value in choices.items():
                    args += ["--" + key, str(value)]
                run = run_nkdesign(args + ["--format", "json"])
                self.assertNotEqual(run.returncode, 0)
                expected = run.stderr.splitlines()[0].removeprefix("nkdesign: ").removeprefix("data set 1: ")
                with self.assertRaises(nk204.Error) as raised:
                    nk204.design(**quantities, **choices)
                self.assertEqual(str(raised.exception), expected)
                self.assertIsInstance(raised.exception, ValueError)

    def test_a_missing_quantity_is_a_type_error(self):
        quantities = worked(0.01)
        del quantities["rh"]
        with self.assertRaisesRegex(TypeError, "rh="):
            nk204.design(**quantities)


class Documentation(unittest.TestCase):
    def test_help_of_design_gives_every_quantity_with_its_unit(self):
        doc = nk204.design.__doc__
        for keyword, name, unit, _ in nk204.QUANTITIES:
            # The line that documents it: "f1: ..." or "l1, l3, l5: ...".
            line = next((l for l in doc.splitlines()
                         if ":" in l and keyword in [k.strip() for k in l.split(":")[0].split(",")]), None)
            self.assertIsNotNone(line, keyword)
            self.assertIn(name, line, keyword)
            if unit:
                self.assertIn(f" {unit}", line, keyword)


if __name__ == "__main__":
    unittest.main()
