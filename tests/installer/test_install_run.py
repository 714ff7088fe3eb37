"""Importing the installer: the page files it edits, once, and its load rules."""

import shutil

import pytest

from support.fresh import run_fresh
from support.installer_helpers import INSTALLED, PAGE, copy_page, module_file, run_installer

PAGE_FILES = ("index.html", "scripts.js")


def assert_installed(folder):
    for name in PAGE_FILES:
        assert (folder / name).read_bytes() == (INSTALLED / name).read_bytes(), name


def test_bundle_folder_is_edited_not_the_module_folder(tmp_path):
    bundle = copy_page(tmp_path / "bundle")
    beside = copy_page(tmp_path / "beside")
    shutil.copy(module_file(), beside)
    done = run_installer(bundle, path=(beside,))
    assert (done.returncode, done.stdout) == (0, ""), done.stderr
    assert_installed(bundle)
    for name in PAGE_FILES:
        assert (beside / name).read_bytes() == (PAGE / name).read_bytes()


def test_without_a_bundle_the_files_beside_the_module_are_edited(tmp_path):
    beside = copy_page(tmp_path)
    shutil.copy(module_file(), beside)
    done = run_installer(None, "assert not hasattr(sys, '_MEIPASS')", path=(beside,))
    assert (done.returncode, done.stdout) == (0, ""), done.stderr
    assert_installed(beside)


def test_a_second_run_in_a_new_process_changes_nothing(tmp_path):
    copy_page(tmp_path)
    for _ in range(2):
        done = run_installer(tmp_path)
        assert (done.returncode, done.stdout) == (0, ""), done.stderr
        assert_installed(tmp_path)


def test_a_second_import_in_the_process_gives_the_same_module(tmp_path):
    copy_page(tmp_path)
    done = run_installer(
        tmp_path,
        """
import os
first = installer
for name in ("index.html", "scripts.js"):
    with open(os.path.join(sys._MEIPASS, name), "w") as f:
        f.write("edited by hand\\n")
del sys.modules["Add_strategy_Vantorix"]
import Add_strategy_Vantorix
print(Add_strategy_Vantorix is first)
""",
    )
    assert (done.returncode, done.stdout) == (0, "True\n"), done.stderr
    for name in PAGE_FILES:
        assert (tmp_path / name).read_text() == "edited by hand\n"


def test_module_attributes(tmp_path):
    copy_page(tmp_path)
    done = run_installer(
        tmp_path,
        """
import os
names = [n for n in vars(installer) if not n.startswith("__")]
print(names)
print(installer.os is os, installer.sys is sys, installer.__doc__)
print(installer.base_path == sys._MEIPASS,
      installer.file_path_html == os.path.join(sys._MEIPASS, "index.html"),
      installer.file_path_js == os.path.join(sys._MEIPASS, "scripts.js"))
print(type(installer.add_code_after_line).__name__, installer.add_code_after_two_lines.__module__,
      installer.add_code_after_three_lines.__doc__)
""",
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "['os', 'sys', 'add_code_after_line', 'add_code_after_two_lines', "
        "'add_code_after_three_lines', 'code1', 'code2', 'code3', 'code4', 'base_path', "
        "'file_path_html', 'file_path_js']",
        "True True None",
        "True True True",
        "builtin_function_or_method Add_strategy_Vantorix None",
    ]


def test_the_snippet_attributes_are_the_inserted_texts(tmp_path):
    # The golden page pins the inserted bytes; each attribute, but for its
    # opening line feed, is one of those insertions.
    done = run_installer(
        tmp_path,
        "print(repr([installer.code1, installer.code2, installer.code3, installer.code4]))",
    )
    assert done.returncode == 0, done.stderr
    snippets = eval(done.stdout.splitlines()[-1])
    for name, code in zip(["index.html", "index.html", "scripts.js", "scripts.js"], snippets):
        assert code.startswith("\n")
        assert (INSTALLED / name).read_bytes().decode().count(code[1:]) == 1
        assert code[1:] not in (PAGE / name).read_bytes().decode()


@pytest.mark.parametrize(
    "missing, kept", [("index.html", "scripts.js"), ("scripts.js", "index.html")]
)
def test_a_missing_file_prints_two_lines_and_the_other_is_edited(tmp_path, missing, kept):
    copy_page(tmp_path)
    (tmp_path / missing).unlink()
    done = run_installer(tmp_path)
    assert done.returncode == 0, done.stderr
    error = f"An error occurred: [Errno 2] No such file or directory: '{tmp_path / missing}'\n"
    assert done.stdout == error * 2
    assert (tmp_path / kept).read_bytes() == (INSTALLED / kept).read_bytes()
    assert not (tmp_path / missing).exists()


def test_a_missing_anchor_skips_only_its_insertion(tmp_path):
    copy_page(tmp_path)
    page = tmp_path / "index.html"
    orvaline = '<option value="Orvaline">Orvaline</option>'
    page.write_text(page.read_text().replace(orvaline + " \n", orvaline + "\n"))
    done = run_installer(tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"Target line '{orvaline} ' not found in file. Code not added.\n"
    option = " " * 44 + '<option value="Vantorix">Vantorix</option>\n'
    expected = (
        (INSTALLED / "index.html").read_text().replace(orvaline + " \n" + option, orvaline + "\n")
    )
    assert page.read_text() == expected
    assert (tmp_path / "scripts.js").read_bytes() == (INSTALLED / "scripts.js").read_bytes()


def test_a_failed_bundle_lookup_fails_the_import_and_a_later_one_succeeds(tmp_path):
    # A module-level __getattr__ on sys makes the look-up of _MEIPASS run code.
    copy_page(tmp_path)
    done = run_fresh(
        f"""
import sys
def failing(name):
    raise LookupError("no bundle today")
sys.__getattr__ = failing
try:
    import Add_strategy_Vantorix
except LookupError as error:
    print("failed:", error, "Add_strategy_Vantorix" in sys.modules)
print(open("index.html").read() == open({str(PAGE / "index.html")!r}).read())
def bundle(name):
    if name == "_MEIPASS":
        return {str(tmp_path)!r}
    raise AttributeError(name)
sys.__getattr__ = bundle
import Add_strategy_Vantorix
""",
        path=(),
        cwd=tmp_path,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == "failed: no bundle today False\nTrue\n"
    assert_installed(tmp_path)


def test_a_second_interpreter_is_refused(tmp_path):
    copy_page(tmp_path)
    done = run_installer(
        tmp_path,
        """
import _xxsubinterpreters as interpreters
other = interpreters.create()
try:
    interpreters.run_string(other, "import Add_strategy_Vantorix")
except interpreters.RunFailedError as error:
    print(error)
""",
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == (
        "<class 'ImportError'>: Interpreter change detected - this module "
        "can only be loaded into one interpreter per process.\n"
    )


def test_executing_it_for_another_module_object_is_refused(tmp_path):
    copy_page(tmp_path)
    done = run_installer(
        tmp_path,
        """
import ctypes, types
library = ctypes.PyDLL(installer.__file__)
library.PyInit_Add_strategy_Vantorix.restype = ctypes.c_void_p
definition = library.PyInit_Add_strategy_Vantorix()
execute = ctypes.pythonapi.PyModule_ExecDef
execute.argtypes = [ctypes.py_object, ctypes.c_void_p]
print(execute(installer, definition))  # the same object: nothing happens
try:
    execute(types.ModuleType("other"), definition)
except RuntimeError as error:
    print(error)
""",
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == (
        "0\nModule 'Add_strategy_Vantorix' has already been imported. "
        "Re-initialisation is not supported.\n"
    )
    assert_installed(tmp_path)
