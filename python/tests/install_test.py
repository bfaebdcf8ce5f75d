"""cmake --install puts the package where that Python finds it: installed (component python)
into a fresh prefix, nk204 imports from the prefix's package directory and designs.

Usage: install_test.py NKDESIGN   (NKDESIGN in the build directory)
"""
import glob
import os
import subprocess
import sys
import tempfile
import unittest

NKDESIGN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/nkdesign"
BUILD = os.path.dirname(os.path.abspath(NKDESIGN))


class Install(unittest.TestCase):
    def test_the_installed_package_designs(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix, "--component", "python"], check=True,
                           capture_output=True)
            [init] = glob.glob(os.path.join(prefix, "lib", "python3*", "*-packages", "nk204", "__init__.py"))
            for name in ("__init__.pyi", "dask.py", "py.typed"):
                self.assertTrue(os.path.exists(os.path.join(os.path.dirname(init), name)), name)
            site = os.path.dirname(os.path.dirname(init))
            run = subprocess.run([sys.executable, "-c", "import nk204; d = nk204.design(f1='1M', q=100, c1d='5n', "
                                  "rt=50, rh=200, ki2d=0.01, b=1.1); print(nk204.__file__, d.status)"],
                                 capture_output=True, text=True, cwd=prefix, env=dict(os.environ, PYTHONPATH=site))
            self.assertEqual(run.returncode, 0, run.stderr)
            path, status = run.stdout.split()
            self.assertTrue(path.startswith(prefix), path)
            self.assertEqual(status, "accepted")


if __name__ == "__main__":
    unittest.main()
