"""Builds the tessaloom extension from the library's own sources.

The codecs are compiled into the extension module (no separate library to
install or find at run time).  The x86 vector kernels choose their
instruction set per function, so no file needs special flags; the codec picks
them at run time as the C library does.  The version comes from the one
place that defines it, the top-level CMakeLists.txt.
"""
import os
import re
import sys
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    m = re.search(r"project\(\s*tessaloom\s+VERSION\s+([0-9.]+)", text)
    if not m:
        sys.exit("setup.py: no project version in CMakeLists.txt")
    return m.group(1)


VERSION = project_version()

# Compile the library's sources in parallel (TESSALOOM_BUILD_JOBS, default:
# every core).
ParallelCompile("TESSALOOM_BUILD_JOBS", default=0).install()


def library_sources() -> list:
    # The library proper: every codec source but the early 32-way codec,
    # which is an internal part of its benchmark program.
    srcs = []
    for path in sorted((ROOT / "codec").rglob("*.cpp")):
        if "rans32" in path.relative_to(ROOT / "codec").parts:
            continue
        srcs.append(os.path.relpath(path, HERE))
    return srcs


class BuildExt(build_ext):
    """Writes the generated version header before compiling."""

    def build_extensions(self):
        gen = Path(self.build_temp) / "generated"
        gen.mkdir(parents=True, exist_ok=True)
        major, minor, patch = (VERSION.split(".") + ["0", "0"])[:3]
        (gen / "tessaloom_version.h").write_text(
            "#pragma once\n"
            f'#define TESSALOOM_VERSION_STRING "{VERSION}"\n'
            f"#define TESSALOOM_VERSION_MAJOR {major}\n"
            f"#define TESSALOOM_VERSION_MINOR {minor}\n"
            f"#define TESSALOOM_VERSION_PATCH {patch}\n")
        for ext in self.extensions:
            ext.include_dirs.insert(0, str(gen))
        super().build_extensions()


ext = Pybind11Extension(
    "tessaloom._core",
    ["tessaloom/_core.cpp", "tessaloom/_frame.cpp", "tessaloom/_streams.cpp"] + library_sources(),
    depends=["tessaloom/_args.h", "tessaloom/_buffers.h", "tessaloom/_frame_args.h"],
    include_dirs=[str(ROOT / "include"), str(ROOT / "codec")],
    define_macros=[("TESSALOOM_BUILDING", "1")],
    cxx_std=20,
    # -O3, as the C library's release build: Python's own flags (-O2) leave
    # the decoders about 15 % slower than the same calls in the C library.
    extra_compile_args=["-O3"] if sys.platform != "win32" else [],
)

setup(
    version=VERSION,
    ext_modules=[ext],
    cmdclass={"build_ext": BuildExt},
    zip_safe=False,
)
