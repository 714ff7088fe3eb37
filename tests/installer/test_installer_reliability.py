"""The insertion operations under faults and bad input: a rewrite that fails part
way leaves the file whole, every argument of the wrong kind gets a clear answer,
and thousands of calls leak neither memory, references nor descriptors."""

import contextlib
import json
import os
import stat
import subprocess
import sys

import pytest

from support.installer_helpers import PATH_LIKE, InstallerWorker, run_installer

LINE = "add_code_after_line"
TWO = "add_code_after_two_lines"
THREE = "add_code_after_three_lines"
OPERATIONS = [LINE, TWO, THREE]

pytestmark = pytest.mark.skipif(
    not sys.platform.startswith("linux"),
    reason="descriptors counted in /proc, faults through POSIX",
)

# The file as each operation leaves "A\nB\n" with the text "\nX\n" after "A".
EDITED = {LINE: b"A\nX\nB\n", TWO: b"A\nB\n\nX\nB\n", THREE: b"A\n\nX\nB\n"}

# Runs one operation on f.txt after `fault` has set up its failure; answers with
# the result, what was printed and how many descriptors the call left open.
REWRITE = """
import builtins, contextlib, errno, io, json, os, resource, signal
{fault}
descriptors = len(os.listdir("/proc/self/fd"))
printed = io.StringIO()
with contextlib.redirect_stdout(printed):
    result = installer.{operation}("f.txt", "\\nX\\n", "A")
print(json.dumps([repr(result), printed.getvalue(),
                  len(os.listdir("/proc/self/fd")) - descriptors]))
"""

# No writes past the file's present size; SIGXFSZ ignored, so a write past it
# fails with EFBIG instead of ending the process.
SIZE_LIMIT = """
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (os.path.getsize("f.txt"), resource.RLIM_INFINITY))
"""

# The module takes `open` from the built-ins at each call: the path's open is the
# read, a descriptor's open is the temporary file's.
SWAP_FOR_FOLDER = """
real_open = builtins.open
def open(file, *args, **kwargs):
    opened = real_open(file, *args, **kwargs)
    if isinstance(file, {kind}):
        os.rename("f.txt", "moved.txt")
        os.mkdir("f.txt")
    return opened
builtins.open = open
"""

TEMPORARY_NOT_OPENED = """
real_open = builtins.open
def open(file, *args, **kwargs):
    if isinstance(file, int):
        raise OSError(errno.EMFILE, "Too many open files")
    return real_open(file, *args, **kwargs)
builtins.open = open
"""


def refusing(name, number, message):
    return f"""
def refuse(*args, **kwargs):
    raise OSError({number}, {message!r})
os.{name} = refuse
"""


SMALL = b"A\nB\nC\nD\nE\n"
LARGE = b"A\nB\nC\nD\n" + b"long line of the page\n" * 20_000  # beyond the write buffer

# (file content, fault, where the original ends up, start of the printed line)
FAULTS = [
    pytest.param(SMALL, SIZE_LIMIT, "f.txt", "[Errno 27] File too large", id="size-limit-at-close"),
    pytest.param(
        LARGE, SIZE_LIMIT, "f.txt", "[Errno 27] File too large", id="size-limit-mid-write"
    ),
    pytest.param(
        SMALL,
        TEMPORARY_NOT_OPENED,
        "f.txt",
        "[Errno 24] Too many open files",
        id="temporary-not-opened",
    ),
    pytest.param(
        SMALL,
        refusing("chmod", 1, "Operation not permitted"),
        "f.txt",
        "[Errno 1] Operation not permitted",
        id="permissions-not-set",
    ),
    pytest.param(
        SMALL,
        refusing("replace", 18, "Invalid cross-device link"),
        "f.txt",
        "[Errno 18] Invalid cross-device link",
        id="replace-refused",
    ),
    pytest.param(
        SMALL,
        SWAP_FOR_FOLDER.format(kind="str"),
        "moved.txt",
        "[Errno 21] Is a directory: 'f.txt'",
        id="folder-after-the-read",
    ),
    pytest.param(
        SMALL,
        SWAP_FOR_FOLDER.format(kind="int"),
        "moved.txt",
        "[Errno 21] Is a directory: ",
        id="folder-during-the-rewrite",
    ),
]


@pytest.mark.parametrize("operation", OPERATIONS)
@pytest.mark.parametrize("content, fault, original, printed", FAULTS)
def test_a_failed_rewrite_leaves_the_file_whole(
    tmp_path, operation, content, fault, original, printed
):
    target = tmp_path / "f.txt"
    target.write_bytes(content)
    target.chmod(0o640)
    done = run_installer(
        tmp_path / "no such folder", REWRITE.format(fault=fault, operation=operation), cwd=tmp_path
    )
    assert done.returncode == 0, done.stderr
    result, report, descriptors_left = json.loads(done.stdout.splitlines()[-1])
    assert (result, descriptors_left) == ("None", 0)
    assert report.startswith("An error occurred: " + printed) and report.count("\n") == 1, report
    kept = tmp_path / original
    assert kept.read_bytes() == content
    assert stat.S_IMODE(kept.stat().st_mode) == 0o640
    # No temporary file left; a folder put in the file's place stays an empty folder.
    assert sorted(os.listdir(tmp_path)) == sorted({"f.txt", original})
    if original != "f.txt":
        assert os.listdir(target) == []


def test_a_clean_up_that_fails_too_leaves_the_first_failure_reported(tmp_path):
    target = tmp_path / "f.txt"
    target.write_bytes(SMALL)
    fault = refusing("replace", 18, "Invalid cross-device link") + refusing(
        "unlink", 1, "Operation not permitted"
    )
    done = run_installer(
        tmp_path / "no such folder", REWRITE.format(fault=fault, operation=LINE), cwd=tmp_path
    )
    assert done.returncode == 0, done.stderr
    result, report, _ = json.loads(done.stdout.splitlines()[-1])
    assert (result, report) == ("None", "An error occurred: [Errno 18] Invalid cross-device link\n")
    assert target.read_bytes() == SMALL


@contextlib.contextmanager
def read_only(path):
    """Makes path refuse writes, also for root: by its permission bits where they
    apply, otherwise by the immutable attribute."""
    mode = stat.S_IMODE(path.stat().st_mode)
    path.chmod(mode & ~0o222)
    immutable = False
    try:
        if os.geteuid() == 0:
            made = subprocess.run(["chattr", "+i", str(path)], capture_output=True)
            if made.returncode != 0:
                pytest.skip("root ignores permission bits and chattr +i fails here")
            immutable = True
        yield
    finally:
        if immutable:
            subprocess.run(["chattr", "-i", str(path)], check=True)
        path.chmod(mode)


@pytest.mark.parametrize("operation", OPERATIONS)
@pytest.mark.parametrize("what", ["folder", "file"])
def test_a_read_only_folder_or_file_is_reported_and_left_whole(tmp_path, operation, what):
    folder = tmp_path / "page"
    folder.mkdir()
    target = folder / "f.txt"
    target.write_bytes(SMALL)
    target.chmod(0o640)
    with read_only(folder if what == "folder" else target):
        done = run_installer(
            tmp_path / "no such folder", REWRITE.format(fault="", operation=operation), cwd=folder
        )
        assert done.returncode == 0, done.stderr
        result, report, descriptors_left = json.loads(done.stdout.splitlines()[-1])
        assert (result, descriptors_left) == ("None", 0)
        assert report.startswith(
            (
                "An error occurred: [Errno 13] Permission denied",
                "An error occurred: [Errno 1] Operation not permitted",
            )
        )
        assert report.count("\n") == 1, report
        assert os.listdir(folder) == ["f.txt"]
        assert target.read_bytes() == SMALL
        assert stat.S_IMODE(target.stat().st_mode) == (0o440 if what == "file" else 0o640)


@pytest.fixture(scope="module")
def worker(tmp_path_factory):
    worker = InstallerWorker(tmp_path_factory.mktemp("bad_input"))
    yield worker
    worker.close()


EDIT = "edited"
NOT_PATH = "expected str, bytes or os.PathLike object, not "
NOT_WRITTEN = "write() argument must be str, not "
NOT_ANCHOR = "'in <string>' requires string as left operand, not "

# (the argument's name, its value as source, what follows "An error occurred: "
# or EDIT for a sound edit). Each is passed with the other two valid; the file
# descriptor 0 as a path would read the answers' own input.
BAD_INPUTS = [
    ("file_path", "None", NOT_PATH + "NoneType"),
    ("file_path", "b'f.txt'", EDIT),
    ("file_path", "0", NOT_PATH + "int"),
    ("file_path", "True", NOT_PATH + "bool"),
    ("file_path", "float('nan')", NOT_PATH + "float"),
    ("file_path", "10**100", NOT_PATH + "int"),
    ("file_path", "Text('f.txt')", EDIT),
    ("file_path", "PathLike('f.txt')", EDIT),
    ("file_path", "Decimal('1.5')", NOT_PATH + "Decimal"),
    ("file_path", "['f.txt']", NOT_PATH + "list"),
    ("code_to_add", "None", NOT_WRITTEN + "None"),
    ("code_to_add", "b'\\nX\\n'", NOT_WRITTEN + "bytes"),
    ("code_to_add", "7", NOT_WRITTEN + "int"),
    ("code_to_add", "False", NOT_WRITTEN + "bool"),
    ("code_to_add", "float('nan')", NOT_WRITTEN + "float"),
    ("code_to_add", "-10**100", NOT_WRITTEN + "int"),
    ("code_to_add", "Text('\\nX\\n')", EDIT),
    ("code_to_add", "PathLike('\\nX\\n')", NOT_WRITTEN + "PathLike"),
    ("code_to_add", "Decimal('NaN')", NOT_WRITTEN + "decimal.Decimal"),
    ("code_to_add", "['\\nX\\n']", NOT_WRITTEN + "list"),
    ("target_line", "None", NOT_ANCHOR + "NoneType"),
    ("target_line", "b'A'", NOT_ANCHOR + "bytes"),
    ("target_line", "1", NOT_ANCHOR + "int"),
    ("target_line", "True", NOT_ANCHOR + "bool"),
    ("target_line", "float('nan')", NOT_ANCHOR + "float"),
    ("target_line", "10**100", NOT_ANCHOR + "int"),
    ("target_line", "Text('A')", EDIT),
    ("target_line", "PathLike('A')", NOT_ANCHOR + "PathLike"),
    ("target_line", "Decimal('1.5')", NOT_ANCHOR + "decimal.Decimal"),
    ("target_line", "['A']", NOT_ANCHOR + "list"),
]


@pytest.mark.parametrize("operation", OPERATIONS)
@pytest.mark.parametrize(
    "name, value, expected", BAD_INPUTS, ids=[f"{name}={value}" for name, value, _ in BAD_INPUTS]
)
def test_each_argument_of_the_wrong_kind_gets_a_clear_answer(
    worker, operation, name, value, expected
):
    target = worker.folder / "f.txt"
    target.write_bytes(b"A\nB\n")
    arguments = {"file_path": "'f.txt'", "code_to_add": "'\\nX\\n'", "target_line": "'A'"}
    arguments[name] = value
    # By position, as the install run calls them.
    outcome = worker.call(operation, ", ".join(arguments.values()))
    if expected == EDIT:
        assert outcome == ("None", "")
        assert target.read_bytes() == EDITED[operation]
    else:
        assert outcome == ("None", f"An error occurred: {expected}\n")
        assert target.read_bytes() == b"A\nB\n"
    assert os.listdir(worker.folder) == ["f.txt"]


# Calls each operation in each way many times, after a warm-up, and answers with
# what the calls left behind: allocated blocks, references to the arguments and
# open descriptors.
LEAK_CHECK = (
    """
import gc, json, os, sys

class Discard:
    def write(self, text):
        return len(text)
    def flush(self):
        pass

"""
    + PATH_LIKE
    + """
class Raising:
    def __init__(self, error):
        self.error = error
    def __fspath__(self):
        raise self.error("no path")  # a new one each time: a raised one keeps its traceback

def own(text):
    # An object of its own (not a shared constant), so its count is ours to watch.
    return "".join([text[:1], text[1:]])

ok, missing, folder, bad = own("ok.txt"), own("missing.txt"), own("page"), own("bad.txt")
code, anchor, absent, unencodable = own("\\nX\\n"), own("AA"), own("ZZ"), own("\\ud800X")
thing = object()
os.mkdir(folder)
with open(bad, "wb") as f:
    f.write(b"AA\\n\\xff\\n")

CASES = {
    "edited": ((ok, code, anchor), {}),
    "edited by keyword": ((), dict(file_path=ok, code_to_add=code, target_line=anchor)),
    "edited through a path-like": ((PathLike(ok), code, anchor), {}),
    "missing file": ((missing, code, anchor), {}),
    "anchor not found": ((ok, code, absent), {}),
    "anchor not text": ((ok, code, thing), {}),
    "text not text": ((ok, thing, anchor), {}),
    "text not encodable": ((ok, unencodable, anchor), {}),
    "file not decodable": ((bad, code, anchor), {}),
    "folder for a file": ((folder, code, anchor), {}),
    "path not a path": ((thing, code, anchor), {}),
    "path conversion fails": ((Raising(ValueError), code, anchor), {}),
    "interrupt": ((Raising(KeyboardInterrupt), code, anchor), {}),
    "argument missing": ((ok, code), {}),
    "argument twice": ((ok, code, anchor), {"file_path": ok}),
    "unknown keyword": ((ok, code), {"target": anchor}),
}

def calls(operation, args, kwargs, count):
    for _ in range(count):
        with open(ok, "w") as f:
            f.write("AA\\nB\\nC\\nD\\n")
        try:
            operation(*args, **kwargs)
        except BaseException:
            pass

def watched(args, kwargs):
    return [sys.getrefcount(a) for a in (*args, *kwargs.values())]

def blocks():
    gc.collect()
    # The attribute cache keeps a reference to each name it was filled with, and
    # the interpreter's own open() looks some up by names made afresh.
    sys._clear_type_cache()
    return sys.getallocatedblocks()

sys.stdout = Discard()
grown = {}
for name in ("add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"):
    operation = getattr(installer, name)
    for case, (args, kwargs) in CASES.items():
        calls(operation, args, kwargs, 20)  # the interpreter's caches fill on first use
        descriptors = len(os.listdir("/proc/self/fd"))
        references = watched(args, kwargs)
        before = blocks()
        calls(operation, args, kwargs, COUNT)
        grown[f"{name}: {case}"] = [
            blocks() - before,
            [after - before for before, after in zip(references, watched(args, kwargs))],
            len(os.listdir("/proc/self/fd")) - descriptors]
sys.stdout = sys.__stdout__
print(json.dumps(grown))
"""
)


def test_thousands_of_calls_leak_nothing(tmp_path):
    count = 100  # per operation and way: 4800 calls
    # pymalloc counts blocks even where the sanitizer run hands objects to malloc.
    done = run_installer(
        tmp_path / "no such folder",
        f"COUNT = {count}\n" + LEAK_CHECK,
        cwd=tmp_path,
        env={"PYTHONUTF8": "1", "PYTHONMALLOC": "pymalloc"},
    )
    assert done.returncode == 0, done.stderr
    grown = json.loads(done.stdout.splitlines()[-1])
    assert len(grown) == 3 * 16
    # A few blocks of slack for the interpreter's own caches; a leak of one block
    # a call would show as `count`.
    leaks = {
        case: growth
        for case, (blocks, references, descriptors) in grown.items()
        if blocks > 5 or any(references) or descriptors
        for growth in [(blocks, references, descriptors)]
    }
    assert leaks == {}
