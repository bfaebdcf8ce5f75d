"""The extension nk204._engine built by CMake for setuptools (pyproject.toml says the rest):
the engine's libraries and python/module.cc, configured for the Python that runs pip, without
the tests and benchmarks."""
import os
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        source = os.path.dirname(os.path.abspath(__file__))
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DNK_BUILD_TESTS=OFF", "-DNK_BUILD_BENCH=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", build, "--target", "nk_python"], check=True)
        built = os.path.join(build, "python", "nk204", os.path.basename(self.get_ext_fullpath(ext.name)))
        os.makedirs(target, exist_ok=True)
        self.copy_file(built, self.get_ext_fullpath(ext.name))


# Beside the preset's build/, not in it.
os.makedirs(os.path.join(os.path.dirname(os.path.abspath(__file__)), "build-pip"), exist_ok=True)
setup(ext_modules=[Extension("nk204._engine", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}})
