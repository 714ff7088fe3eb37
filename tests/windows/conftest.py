"""The wheels the Windows checks read: the cross-built Windows wheel in dist/
(built first when it is missing) and, as the reference, a Linux wheel of the same
sources, each made once per session."""

import os
import shutil
import subprocess
import sys
import tomllib
import zipfile

import pytest

from support.paths import ROOT

PROJECT = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
WINDOWS_TAG = "cp312-cp312-win_amd64"
WINDOWS_WHEEL = (
    ROOT / "dist" / f"{PROJECT['name'].replace('-', '_')}-{PROJECT['version']}-{WINDOWS_TAG}.whl"
)
CROSS_COMPILER = "x86_64-w64-mingw32-g++-posix"


@pytest.fixture(scope="session")
def windows_wheel():
    """dist/<name>-<version>-cp312-cp312-win_amd64.whl, from tools/build_windows.sh."""
    if not WINDOWS_WHEEL.is_file():
        if shutil.which(CROSS_COMPILER) is None and os.geteuid() != 0:
            pytest.skip(f"needs Debian's mingw-w64 ({CROSS_COMPILER}; tools/system_deps.sh)")
        subprocess.run(
            ["bash", str(ROOT / "tools" / "build_windows.sh")],
            check=True,
            env={**os.environ, "VANTORIX_PYTHON": sys.executable},
        )
    assert WINDOWS_WHEEL.is_file(), f"tools/build_windows.sh wrote no {WINDOWS_WHEEL}"
    return WINDOWS_WHEEL


@pytest.fixture(scope="session")
def linux_wheel(tmp_path_factory):
    """The wheel pip builds here from the same sources."""
    out = tmp_path_factory.mktemp("linux-wheel")
    made = subprocess.run(
        [
            sys.executable,
            "-m",
            "pip",
            "wheel",
            str(ROOT),
            "--no-deps",
            "--no-build-isolation",
            "--disable-pip-version-check",
            "-q",
            "-w",
            str(out),
            f"--config-settings=build-dir={out / 'build'}",
        ],
        capture_output=True,
        text=True,
    )
    assert made.returncode == 0, made.stdout + made.stderr
    (wheel,) = out.glob("*.whl")
    return wheel


@pytest.fixture(scope="session")
def windows_modules(windows_wheel, tmp_path_factory):
    """The folder the Windows wheel's .pyd files are taken out to, in their places."""
    out = tmp_path_factory.mktemp("windows-modules")
    with zipfile.ZipFile(windows_wheel) as wheel:
        for name in wheel.namelist():
            if name.endswith(".pyd"):
                wheel.extract(name, out)
    return out
