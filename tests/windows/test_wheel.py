"""The Windows wheel as pip meets it: the Linux wheel's files and metadata with a
Windows tag, a RECORD whose hashes hold, and an install pip makes of it for a
Windows CPython 3.12. Its modules' PE headers are checked in test_pe_files.py."""

import csv
import email.parser
import io
import re
import subprocess
import sys
import tomllib
import zipfile

from packaging.metadata import Metadata
from packaging.requirements import Requirement
from packaging.utils import canonicalize_name
from wheel.wheelfile import WheelFile

from support.paths import ROOT

# Vantorix.cp312-win_amd64.pyd and Vantorix.cpython-312-x86_64-linux-gnu.so are
# the same module: the name up to its first dot, then the extension.
_EXTENSION = re.compile(r"^((?:.*/)?[^/.]+)\.[^/]+\.(?:pyd|so)$")


def names(wheel):
    with zipfile.ZipFile(wheel) as z:
        return z.namelist()


def read(wheel, member_suffix):
    with zipfile.ZipFile(wheel) as z:
        (member,) = [n for n in z.namelist() if n.endswith(member_suffix)]
        return z.read(member)


def console_scripts(wheel):
    """The names of [console_scripts] in the wheel's entry_points.txt."""
    import configparser

    try:
        text = read(wheel, ".dist-info/entry_points.txt").decode()
    except ValueError:
        return []
    parser = configparser.ConfigParser()
    parser.read_string(text)
    return list(parser["console_scripts"]) if parser.has_section("console_scripts") else []


def without_extension_suffix(name):
    return _EXTENSION.sub(r"\1.<extension module>", name)


def test_holds_the_linux_wheels_files_with_windows_modules(windows_wheel, linux_wheel):
    windows, linux = names(windows_wheel), names(linux_wheel)
    assert sorted(map(without_extension_suffix, windows)) == sorted(
        map(without_extension_suffix, linux)
    )
    extensions = [n for n in windows if n.endswith((".pyd", ".so"))]
    assert extensions
    assert [n for n in extensions if not n.endswith(".cp312-win_amd64.pyd")] == []


def test_metadata_is_the_linux_wheels_and_follows_pyproject(windows_wheel, linux_wheel):
    text = read(windows_wheel, ".dist-info/METADATA")
    assert text == read(linux_wheel, ".dist-info/METADATA")

    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    metadata = Metadata.from_email(text)
    assert metadata.name == project["name"]
    assert str(metadata.version) == project["version"]
    assert str(metadata.requires_python) == project["requires-python"]
    extras = project.get("optional-dependencies", {})
    declared = project.get("dependencies", []) + [d for ds in extras.values() for d in ds]

    def requirement(r):
        return canonicalize_name(r.name), str(r.specifier)

    assert sorted(requirement(r) for r in metadata.requires_dist or []) == sorted(
        requirement(Requirement(d)) for d in declared
    )
    assert sorted(metadata.provides_extra or []) == sorted(canonicalize_name(e) for e in extras)


def test_wheel_file_tags_it_for_cpython_312_on_64_bit_windows(windows_wheel):
    wheel = email.parser.BytesParser().parsebytes(read(windows_wheel, ".dist-info/WHEEL"))
    assert wheel["Wheel-Version"] == "1.0"
    assert wheel["Root-Is-Purelib"] == "false"
    assert wheel.get_all("Tag") == ["cp312-cp312-win_amd64"]


def test_record_lists_every_file_with_its_hash(windows_wheel):
    """The wheel package's reader checks each file it reads against RECORD and
    refuses one RECORD does not list; RECORD must name no file that is absent."""
    with WheelFile(windows_wheel) as wheel:
        for name in wheel.namelist():
            wheel.read(name)
        record = wheel.read(wheel.record_path).decode()
        listed = [row[0] for row in csv.reader(io.StringIO(record)) if row]
        assert sorted(listed) == sorted(wheel.namelist())


def test_pip_installs_it_for_windows_cpython_312(windows_wheel, tmp_path):
    """pip's own check of the tags, for a Windows target; the files land where
    the wheel names them, as on a player's machine."""
    target = tmp_path / "target"
    subprocess.run(
        [
            sys.executable,
            "-m",
            "pip",
            "install",
            "--disable-pip-version-check",
            "-q",
            "--no-deps",
            "--no-compile",
            "--only-binary=:all:",
            "--platform=win_amd64",
            "--python-version=3.12",
            "--implementation=cp",
            "--abi=cp312",
            f"--target={target}",
            str(windows_wheel),
        ],
        check=True,
    )
    installed = {p.relative_to(target).as_posix() for p in target.rglob("*") if p.is_file()}
    dist_info = re.compile(r"^[^/]+\.dist-info/")
    # pip also writes a launcher for each console script of the entry points.
    scripts = {f"bin/{name}" for name in console_scripts(windows_wheel)}
    assert {n for n in installed if not dist_info.match(n)} - scripts == {
        n for n in names(windows_wheel) if not dist_info.match(n)
    }
