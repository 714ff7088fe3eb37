"""Packs the cross-built Windows modules into a wheel: the .pyd files, the Python
files (with their stubs and py.typed) of the packages pyproject.toml names, and the metadata of the project's own
build backend, zipped with its RECORD by the wheel package's `wheel pack`.

    python tools/windows/pack_wheel.py --modules build/windows/modules --dest dist
"""

import argparse
import importlib.metadata
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import tomllib

ROOT = pathlib.Path(__file__).resolve().parents[2]
# Vantorix.cp312-win_amd64.pyd: the interpreter and the platform the wheel is for.
_PYD = re.compile(r"^[^.]+\.(cp\d+)-(win_\w+)\.pyd$")


def wheel_tag(pyds):
    """The one tag all the modules share, such as cp312-cp312-win_amd64."""
    tags = set()
    for pyd in pyds:
        match = _PYD.match(pyd.name)
        if not match:
            sys.exit(f"pack_wheel: {pyd} is not named <module>.cpXY-win_<arch>.pyd")
        interpreter, platform = match.groups()
        tags.add(f"{interpreter}-{interpreter}-{platform}")
    if len(tags) != 1:
        sys.exit(f"pack_wheel: the modules are for {sorted(tags) or 'nothing'}, not one tag")
    return tags.pop()


def packages(pyproject):
    """(folder in the wheel, source folder) for each of [tool.scikit-build]
    wheel.packages, as scikit-build-core places them."""
    named = pyproject["tool"]["scikit-build"]["wheel"]["packages"]
    if isinstance(named, dict):
        return [(dest, ROOT / src) for dest, src in named.items()]
    return [(pathlib.PurePosixPath(src).name, ROOT / src) for src in named]


# The files a package serves as they are (the advisor's page), beside its Python.
PACKAGE_DATA = (".html", ".js", ".css")


def is_package_file(path):
    return path.is_file() and (
        path.suffix in (".py", ".pyi", *PACKAGE_DATA) or path.name == "py.typed"
    )


def write_metadata(tree):
    """The backend's own .dist-info (METADATA from [project], so dependencies and
    extras follow pyproject.toml), made without building anything."""
    out = subprocess.run(
        [
            sys.executable,
            "-c",
            "import sys; from scikit_build_core.build import prepare_metadata_for_build_wheel"
            " as prepare; print(prepare(sys.argv[1]))",
            str(tree),
        ],
        cwd=ROOT,
        check=True,
        capture_output=True,
        text=True,
    )
    return tree / out.stdout.split()[-1]


def retag(wheel_file, tag):
    """WHEEL with the backend's Wheel-Version, the Windows tag in place of the
    build machine's, and this script as its generator; platform modules, so
    Root-Is-Purelib false. The headers end at the first blank line: none is kept."""
    replaced = ("Generator:", "Root-Is-Purelib:", "Tag:")
    lines = [
        line
        for line in wheel_file.read_text().splitlines()
        if line.strip() and not line.startswith(replaced)
    ]
    wheel_version = importlib.metadata.version("wheel")
    lines += [
        f"Generator: tools/windows/pack_wheel.py (wheel pack {wheel_version})",
        "Root-Is-Purelib: false",
        f"Tag: {tag}",
    ]
    wheel_file.write_text("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--modules", type=pathlib.Path, required=True, help="the cmake install")
    parser.add_argument("--dest", type=pathlib.Path, required=True)
    args = parser.parse_args()

    pyds = sorted(args.modules.rglob("*.pyd"))
    tag = wheel_tag(pyds)
    pyproject = tomllib.loads((ROOT / "pyproject.toml").read_text())
    with tempfile.TemporaryDirectory() as scratch:
        tree = pathlib.Path(scratch) / "tree"
        for pyd in pyds:
            target = tree / pyd.relative_to(args.modules)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(pyd, target)
        for dest, src in packages(pyproject):
            # The Python, the native module's stub, the marker that the package is
            # typed, and the page files it serves.
            for source in sorted(src.rglob("*")):
                if "__pycache__" in source.parts or not is_package_file(source):
                    continue
                target = tree / dest / source.relative_to(src)
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, target)
        dist_info = write_metadata(tree)
        retag(dist_info / "WHEEL", tag)

        name_version = dist_info.name.removesuffix(".dist-info")
        args.dest.mkdir(parents=True, exist_ok=True)
        # An older version's wheel would be taken for this one.
        for old in args.dest.glob(f"{name_version.split('-')[0]}-*-{tag}.whl"):
            old.unlink()
        subprocess.run(
            [sys.executable, "-m", "wheel", "pack", "--dest-dir", str(args.dest), str(tree)],
            check=True,
            stdout=subprocess.DEVNULL,
        )
    wheel = args.dest / f"{name_version}-{tag}.whl"
    if not wheel.is_file():
        sys.exit(f"pack_wheel: wheel pack did not write {wheel}")
    print(wheel)


if __name__ == "__main__":
    main()
