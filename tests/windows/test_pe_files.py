"""The Windows modules of the wheel tools/build_windows.sh writes, read from their
PE headers: they cannot be loaded here, so what a Windows loader would check is
checked on the files, for every extension module the wheel holds."""

import importlib.metadata
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from support.paths import ROOT

OBJDUMP = "x86_64-w64-mingw32-objdump"
GCC = "x86_64-w64-mingw32-gcc-posix"
IMPORT_LIB_SCRIPT = ROOT / "tools" / "windows" / "python_import_lib.py"

# What a python.org 3.12 install and Windows itself provide. The C runtime is
# msvcrt.dll, the one Debian's mingw-w64 runtime is built for; the UCRT
# (ucrtbase and its api-ms-win-crt-* sets) would be as good, being a part of
# Windows 10 and later. Anything else (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1) would be missing beside the host.
SYSTEM_DLLS = {
    "kernel32.dll",
    "msvcrt.dll",
    "ucrtbase.dll",
    "advapi32.dll",
    "user32.dll",
    "shell32.dll",
    "ole32.dll",
    "oleaut32.dll",
    "ws2_32.dll",
    "bcrypt.dll",
    "ntdll.dll",
}

pytestmark = pytest.mark.skipif(
    shutil.which(OBJDUMP) is None,
    reason=f"needs Debian's mingw-w64 ({OBJDUMP}; tools/system_deps.sh installs it)",
)


def wheel_modules():
    """The extension modules installed from this project, as paths of Windows
    files: Vantorix.cpython-312-x86_64-linux-gnu.so -> Vantorix.cp312-win_amd64.pyd."""
    names = []
    for f in importlib.metadata.files("vantorix"):
        path = Path(str(f))
        if path.suffix == ".so":
            module = path.name.split(".")[0]
            names.append(str(path.with_name(f"{module}.cp312-win_amd64.pyd")))
    return sorted(names)


def pe(path):
    """objdump's reading of the file's headers, imports and exports."""
    text = subprocess.run(
        [OBJDUMP, "-p", str(path)], check=True, capture_output=True, text=True
    ).stdout
    exports = text.split("[Ordinal/Name Pointer] Table", 1)
    return {
        "format": re.search(r"file format (\S+)", text).group(1),
        "magic": re.search(r"^Magic\s+(\w+)", text, re.MULTILINE).group(1),
        "characteristics": re.search(r"^Characteristics 0x\w+\n((?:\t.*\n)*)", text, re.MULTILINE)
        .group(1)
        .split(),
        "imports": re.findall(r"DLL Name: (\S+)", text),
        "exports": re.findall(r"^\t\[\s*\d+\] (\S+)", exports[1], re.MULTILINE)
        if len(exports) > 1
        else [],
    }


def test_every_module_of_the_wheel_is_built_for_windows(windows_modules):
    assert wheel_modules(), "no extension module installed from the project"
    found = sorted(str(p.relative_to(windows_modules)) for p in windows_modules.rglob("*.pyd"))
    assert found == wheel_modules()


@pytest.fixture(params=wheel_modules())
def module(request, windows_modules):
    path = windows_modules / request.param
    return path.name.split(".")[0], pe(path)


def test_a_pe32_plus_x86_64_dll(module):
    _, headers = module
    assert headers["format"] == "pei-x86-64"
    assert headers["magic"] == "020b"  # PE32+
    assert "DLL" in headers["characteristics"]


def test_exports_only_its_init_function(module):
    name, headers = module
    assert headers["exports"] == [f"PyInit_{name}"]


def test_imports_python312_and_system_dlls_only(module):
    _, headers = module
    dlls = [d.lower() for d in headers["imports"]]
    assert dlls.count("python312.dll") == 1
    others = [d for d in dlls if d != "python312.dll"]
    assert [d for d in others if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-crt-")] == []


# The forms of declaration the headers use, and what the .def must list for each.
API_HEADER = """
PyAPI_FUNC(PyObject *) PyThing_New(int);
PyAPI_DATA(PyTypeObject) PyThing_Type;
#define PyThing_Parse _PyThing_Parse_SizeT
PyAPI_FUNC(int) PyThing_Parse(PyObject *, const char *, ...);
PyAPI_FUNC(void) _Py_NO_RETURN PyThing_Exit(int);
PyAPI_DATA(int) (*PyThing_Hook)(void);
"""
USES_OF_THE_API = """
#define I __declspec(dllimport)
I void *PyThing_New(int);
I extern char PyThing_Type;
I int _PyThing_Parse_SizeT(void *, const char *, ...);
I void PyThing_Exit(int);
I extern int (*PyThing_Hook)(void);
void *f(void) {
  if (PyThing_Hook()) PyThing_Exit(1);
  return PyThing_New(_PyThing_Parse_SizeT(0, "") + PyThing_Type);
}
"""
EXPECTED_DEF = [
    "LIBRARY python312.dll",
    "EXPORTS",
    "    PyThing_Exit",
    "    PyThing_Hook DATA",
    "    PyThing_New",
    "    PyThing_Type DATA",
    "    _PyThing_Parse_SizeT",
]


def test_the_import_library_lists_what_is_used_and_refuses_what_python312_lacks(tmp_path):
    """A symbol the headers do not declare PyAPI_* would link and then fail to
    load on Windows, so it stops the build; every declared form is taken."""
    if shutil.which(GCC) is None:
        pytest.skip(f"needs {GCC}")
    headers = tmp_path / "include"
    headers.mkdir()
    (headers / "api.h").write_text(API_HEADER)
    out = tmp_path / "out"

    def make_import_library(source_text):
        source, obj = tmp_path / "m.c", tmp_path / "m.o"
        source.write_text(source_text)
        subprocess.run([GCC, "-c", str(source), "-o", str(obj)], check=True)
        return subprocess.run(
            [
                sys.executable,
                str(IMPORT_LIB_SCRIPT),
                "--nm",
                "x86_64-w64-mingw32-nm",
                "--dlltool",
                "x86_64-w64-mingw32-dlltool",
                "--include-dir",
                str(headers),
                "--dll",
                "python312.dll",
                "--out-dir",
                str(out),
                str(obj),
            ],
            capture_output=True,
            text=True,
        )

    made = make_import_library(USES_OF_THE_API)
    assert made.returncode == 0, made.stderr
    assert (out / "python312.def").read_text().splitlines() == EXPECTED_DEF
    assert (out / "libpython312.a").is_file()

    refused = make_import_library(
        "__declspec(dllimport) int _PyThing_Private(void);\n"
        "int f(void) { return _PyThing_Private(); }\n"
    )
    assert refused.returncode != 0
    assert "python312.dll exports no _PyThing_Private" in refused.stderr
