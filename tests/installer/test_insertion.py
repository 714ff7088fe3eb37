"""The installer's three insertion operations: where the text goes, what is printed,
and that a file is never left half written."""

import json
import os
import stat
import sys

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from support.installer_helpers import InstallerWorker, call_operation, run_installer

LINE = "add_code_after_line"
TWO = "add_code_after_two_lines"
THREE = "add_code_after_three_lines"
X = "\nX\n"
NL = os.linesep.encode()


def lines(*texts):
    """Bytes of the given lines, each ended by the platform's line separator."""
    return b"".join(t.encode() + NL for t in texts)


# (operation, file content, anchor, text, the file afterwards)
PLACED = [
    pytest.param(LINE, b"A\nB\nC\n", "A", X, lines("A", "X", "B", "C"), id="line"),
    pytest.param(TWO, b"A\nB\nC\n", "A", X, lines("A", "B", "", "X", "B", "C"), id="two"),
    pytest.param(
        THREE,
        b"A\nB\nC\nD\nE\n",
        "A",
        X,
        lines("A", "B", "C", "D", "", "X", "B", "C", "D", "E"),
        id="three",
    ),
    pytest.param(
        LINE, b"A1\nA2\nA3\n", "A", X, lines("A1", "X", "A2", "A3"), id="first-match-only"
    ),
    pytest.param(
        THREE,
        b"A1\nA2\nA3\nA4\nA5\n",
        "A",
        X,
        lines("A1", "A2", "A3", "A4", "", "X", "A2", "A3", "A4", "A5"),
        id="three-first-match-only",
    ),
    pytest.param(
        LINE,
        b"keep\nkeep \n",
        "keep ",
        X,
        lines("keep", "keep ", "X"),
        id="trailing-space-must-be-there",
    ),
    pytest.param(
        LINE,
        b"  in\n      in\n",
        "    in",
        X,
        lines("  in", "      in", "X"),
        id="leading-spaces-must-be-there",
    ),
    pytest.param(
        LINE,
        b"<p>  id=5 here</p>\n",
        "id=5",
        "!",
        b"<p>  id=5 here</p>!",
        id="anchor-inside-a-longer-line",
    ),
    pytest.param(
        LINE, b"A\nB", "B", X, b"A" + NL + b"B" + NL + b"X" + NL, id="last-line-no-line-end"
    ),
    pytest.param(TWO, b"A\nB\n", "B", X, lines("A", "B", "", "X"), id="two-anchor-is-last"),
    pytest.param(
        THREE, b"A\nB\nC\n", "A", X, lines("A", "", "X", "B", "C"), id="three-only-two-follow"
    ),
    pytest.param(
        THREE,
        b"A\nB\nC\nD",
        "A",
        X,
        lines("A", "B", "C", "D", "X", "B", "C") + b"D",
        id="three-last-copied-has-no-line-end",
    ),
    pytest.param(LINE, b"A\r\nB\rC\n", "A", X, lines("A", "X", "B", "C"), id="line-ends-rewritten"),
    pytest.param(
        TWO,
        b"A\r\nB\rC\r\n",
        "A",
        X,
        lines("A", "B", "", "X", "B", "C"),
        id="two-line-ends-rewritten",
    ),
]


@pytest.mark.parametrize("operation, content, anchor, text, expected", PLACED)
def test_text_goes_after_the_first_anchor_line(
    tmp_path, operation, content, anchor, text, expected
):
    (tmp_path / "f.txt").write_bytes(content)
    assert call_operation(tmp_path, operation, "f.txt", text, anchor) == ("None", "")
    assert (tmp_path / "f.txt").read_bytes() == expected
    assert os.listdir(tmp_path) == ["f.txt"]  # no temporary file left behind


def test_keywords_bind_by_name(tmp_path):
    (tmp_path / "f.txt").write_bytes(b"A\nB\n")
    outcome = call_operation(tmp_path, TWO, target_line="A", code_to_add=X, file_path="f.txt")
    assert outcome == ("None", "")
    assert (tmp_path / "f.txt").read_bytes() == lines("A", "B", "", "X", "B")


@pytest.mark.parametrize(
    "operation, expected",
    [
        (LINE, lines("A", "X", "X", "B")),
        (TWO, lines("A", "B", "", "X", "B", "", "X", "B")),
        # The first text adds the lines that let the second copy three.
        (THREE, lines("A", "", "X", "B", "", "X", "", "X", "B")),
    ],
    ids=[LINE, TWO, THREE],
)
def test_a_second_call_inserts_again(tmp_path, operation, expected):
    (tmp_path / "f.txt").write_bytes(b"A\nB\n")
    done = run_installer(
        tmp_path / "no such folder",
        f"""
for _ in range(2):
    installer.{operation}("f.txt", "\\nX\\n", "A")
""",
        cwd=tmp_path,
    )
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "f.txt").read_bytes() == expected


NOT_FOUND = "Target line '{}' not found in file. Code not added.\n"


# (file content, anchor): the anchor is on no line; the file must stay as it was.
@pytest.mark.parametrize("operation", [LINE, TWO, THREE])
@pytest.mark.parametrize(
    "content, anchor",
    [
        (b"", "A"),
        (b"A\r\nB\rC", "Z"),
        (b"keep\n", "keep "),
        (b"  in\n", "    in"),
    ],
    ids=["empty-file", "cr-line-ends", "no-trailing-space", "less-indented"],
)
def test_missing_anchor_is_reported_and_the_file_is_not_rewritten(
    tmp_path, operation, content, anchor
):
    target = tmp_path / "f.txt"
    target.write_bytes(content)
    os.utime(target, (1_000_000, 1_000_000))
    before = target.stat()
    assert call_operation(tmp_path, operation, "f.txt", X, anchor) == (
        "None",
        NOT_FOUND.format(anchor),
    )
    after = target.stat()
    assert target.read_bytes() == content
    assert (after.st_ino, after.st_mtime) == (before.st_ino, before.st_mtime)


def test_missing_file_is_reported_and_not_created(tmp_path):
    outcome = call_operation(tmp_path, LINE, "nope.txt", X, "A")
    assert outcome == (
        "None",
        "An error occurred: [Errno 2] No such file or directory: 'nope.txt'\n",
    )
    assert os.listdir(tmp_path) == []


# Failures once the file exists; each must print one line and leave the file whole.
# (environment, file content, text, anchor, printed)
FAILURES = [
    pytest.param(
        {},
        b"A\nB\n",
        X,
        5,
        "An error occurred: 'in <string>' requires string as left operand, not int\n",
        id="anchor-not-text",
    ),
    pytest.param(
        {},
        b"A\nB\n",
        5,
        "A",
        "An error occurred: write() argument must be str, not int\n",
        id="text-not-text",
    ),
    pytest.param(
        {"PYTHONUTF8": "1"},
        b"A\nB\n",
        "\ud800",
        "A",
        "An error occurred: 'utf-8' codec can't encode character '\\ud800' in "
        "position 0: surrogates not allowed\n",
        id="text-not-encodable",
    ),
    pytest.param(
        {"PYTHONUTF8": "1"},
        b"A\n\xff\n",
        X,
        "A",
        "An error occurred: 'utf-8' codec can't decode byte 0xff in position 2: "
        "invalid start byte\n",
        id="file-not-decodable",
    ),
]


@pytest.mark.parametrize("operation", [LINE, TWO, THREE])
@pytest.mark.parametrize("env, content, text, anchor, printed", FAILURES)
def test_failure_is_printed_and_leaves_the_file_whole(
    tmp_path, operation, env, content, text, anchor, printed
):
    (tmp_path / "f.txt").write_bytes(content)
    assert call_operation(tmp_path, operation, "f.txt", text, anchor, env=env) == ("None", printed)
    assert (tmp_path / "f.txt").read_bytes() == content
    assert os.listdir(tmp_path) == ["f.txt"]


def test_folder_in_place_of_a_file_is_reported(tmp_path):
    (tmp_path / "d").mkdir()
    outcome, printed = call_operation(tmp_path, LINE, "d", X, "A")
    assert outcome == "None"
    assert printed.startswith(
        "An error occurred: [Errno 21] Is a directory: 'd'"
    ) or printed.startswith("An error occurred: [Errno 13] Permission denied: 'd'")


@pytest.mark.skipif(
    not hasattr(os, "geteuid") or os.geteuid() == 0,
    reason="needs a user that file permissions apply to",
)
def test_read_only_file_is_refused_not_replaced(tmp_path):
    target = tmp_path / "f.txt"
    target.write_bytes(b"A\n")
    target.chmod(0o444)
    outcome = call_operation(tmp_path, LINE, "f.txt", X, "A")
    assert outcome == ("None", "An error occurred: [Errno 13] Permission denied: 'f.txt'\n")
    assert target.read_bytes() == b"A\n"


@pytest.mark.skipif(sys.platform == "win32", reason="POSIX permission bits and links")
def test_rewrite_keeps_permissions_and_links(tmp_path):
    real = tmp_path / "real.txt"
    real.write_bytes(b"A\n")
    real.chmod(0o640)
    (tmp_path / "link.txt").symlink_to("real.txt")
    assert call_operation(tmp_path, LINE, "link.txt", X, "A") == ("None", "")
    assert (tmp_path / "link.txt").is_symlink()
    assert real.read_bytes() == lines("A", "X")
    assert stat.S_IMODE(real.stat().st_mode) == 0o640
    assert sorted(os.listdir(tmp_path)) == ["link.txt", "real.txt"]


@pytest.mark.parametrize(
    "operation, args, kwargs",
    [
        (LINE, ("f.txt", "x"), {}),
        (LINE, ("f.txt", "x", "A", "B"), {}),
        (TWO, ("f.txt", "x", "A"), {"file_path": "f.txt"}),
        (THREE, ("f.txt", "x"), {"target": "A"}),
        (THREE, (), {"code_to_add": "x"}),
    ],
)
def test_bad_arguments_raise_before_anything_runs(tmp_path, operation, args, kwargs):
    # In the words of the interpreter for a function written in Python.
    (tmp_path / "f.txt").write_bytes(b"A\n")
    done = run_installer(
        tmp_path / "no such folder",
        f"""
import traceback
def {operation}(file_path, code_to_add, target_line):
    pass
def refusal(operation):
    try:
        operation(*{args!r}, **{kwargs!r})
    except TypeError as error:
        return str(error), [entry.name for entry in traceback.extract_tb(error.__traceback__)]
print("---")
message, _ = refusal({operation})
native_message, entries = refusal(installer.{operation})
print(native_message == message, entries[-1])
""",
        cwd=tmp_path,
    )
    assert done.stdout.split("---\n")[1] == f"True Add_strategy_Vantorix.{operation}\n", done.stderr
    assert (tmp_path / "f.txt").read_bytes() == b"A\n"


def test_only_ordinary_errors_are_absorbed(tmp_path):
    # A path whose conversion fails: an ordinary error is printed, an interrupt
    # goes on to the caller.
    done = run_installer(
        tmp_path / "no such folder",
        """
class Path:
    def __init__(self, error): self.error = error
    def __fspath__(self): raise self.error
print("---")
print(installer.add_code_after_line(Path(ValueError("no path")), "x", "A"))
try:
    installer.add_code_after_line(Path(KeyboardInterrupt()), "x", "A")
except KeyboardInterrupt:
    print("interrupted")
""",
        cwd=tmp_path,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("---\n")[1] == "An error occurred: no path\nNone\ninterrupted\n"


def test_what_goes_on_to_the_caller_carries_the_function_entry(tmp_path):
    # An interrupt, and a report line that cannot be printed: the print's error
    # goes on, chained to the failure it was to report.
    done = run_installer(
        tmp_path / "no such folder",
        """
import traceback
class Path:
    def __fspath__(self): raise KeyboardInterrupt
class Refusing:
    def write(self, text): raise OSError("no output")
def seen(call):
    try:
        call()
    except BaseException as error:
        context = type(error.__context__).__name__ if error.__context__ else None
        names = [f.name for f in traceback.extract_tb(error.__traceback__)]
        return [type(error).__name__, context, "Add_strategy_Vantorix.add_code_after_line" in names]
print("---")
print(seen(lambda: installer.add_code_after_line(Path(), "x", "A")))
sys.stdout = Refusing()
outcome = seen(lambda: installer.add_code_after_line("missing.txt", "x", "A"))
sys.stdout = sys.__stdout__
print(outcome)
""",
        cwd=tmp_path,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("---\n")[1].splitlines() == [
        "['KeyboardInterrupt', None, True]",
        "['OSError', 'FileNotFoundError', True]",
    ]


def test_a_report_error_is_chained_as_the_interpreter_chains_it(tmp_path):
    # The interpreter's own chaining is the oracle: the reported error raised
    # again, and an error whose context already is the reported one (no cycle).
    done = run_installer(
        tmp_path / "no such folder",
        """
import json
def errors():
    reported, raised = ValueError("no path"), OSError("no output")
    reported.__context__ = raised
    return reported, raised
class Path:
    def __init__(self, error): self.error = error
    def __fspath__(self): raise self.error
class Refusing:
    def __init__(self, error): self.error = error
    def write(self, text): raise self.error
def shape(error, reported, raised):
    def name(e): return {id(reported): "reported", id(raised): "raised", id(None): None}[id(e)]
    return [name(error), name(error.__context__), name(reported.__context__)]
def interpreter(again):
    reported, raised = errors()
    try:
        try:
            raise reported
        except BaseException:
            raise reported if again else raised
    except BaseException as error:
        return shape(error, reported, raised)
def installer_of(again):
    reported, raised = errors()
    sys.stdout = Refusing(reported if again else raised)
    try:
        installer.add_code_after_line(Path(reported), "x", "A")
    except BaseException as error:
        return shape(error, reported, raised)
    finally:
        sys.stdout = sys.__stdout__
print("---")
print(json.dumps([[installer_of(again), interpreter(again)] for again in (True, False)]))
""",
        cwd=tmp_path,
    )
    assert done.returncode == 0, done.stderr
    (ours, oracle), (ours_other, oracle_other) = json.loads(done.stdout.split("---\n")[1])
    assert ours == oracle == ["reported", "raised", "raised"]  # nothing to chain
    assert ours_other == oracle_other == ["raised", "reported", None]  # the loop is cut


def read_model(data):
    """The lines of a file as the text reader gives them: each of CR LF, lone CR and
    LF ends a line and reads as LF; the last line may have no line end."""
    text = data.decode().replace("\r\n", "\n").replace("\r", "\n")
    parts = text.split("\n")
    return [part + "\n" for part in parts[:-1]] + ([parts[-1]] if parts[-1] else [])


def model(file_lines, text, anchor, copied):
    """The new content as a plain-Python pass, or None when no line holds the anchor."""
    new_lines, found = [], False
    for i, line in enumerate(file_lines):
        new_lines.append(line)
        if anchor in line and not found:
            if copied == 0:
                new_lines[-1] = line.rstrip("\n")
            elif i + copied < len(file_lines):
                new_lines.extend(file_lines[i + 1 : i + 1 + copied])
            new_lines.append(text)
            found = True
    return "".join(new_lines) if found else None


@pytest.fixture(scope="module")
def worker(tmp_path_factory):
    # UTF-8 whatever the locale, for the non-ASCII letter of the generated lines.
    worker = InstallerWorker(tmp_path_factory.mktemp("worker"), env={"PYTHONUTF8": "1"})
    yield worker
    worker.close()


# Short lines over a small alphabet, so that anchors repeat and match at every
# position; a form feed splits lines for str.splitlines but not for the reader.
LINE_TEXTS = st.text(alphabet="ab é\f", max_size=3)
LINE_ENDS = st.sampled_from(["\n", "\r\n", "\r"])


@st.composite
def files_and_anchors(draw):
    texts = draw(st.lists(LINE_TEXTS, max_size=7))
    ends = [draw(LINE_ENDS) for _ in texts]
    if ends and draw(st.booleans()):
        ends[-1] = ""
    data = "".join(t + e for t, e in zip(texts, ends)).encode()
    file_lines = read_model(data)
    if file_lines and draw(st.booleans()):
        # A piece of one line: its first, a middle or its last line, line end included.
        line = draw(st.sampled_from(file_lines))
        start = draw(st.integers(0, len(line)))
        anchor = line[start : draw(st.integers(start, len(line)))]
    else:
        anchor = draw(st.text(alphabet="ab \n", max_size=3))
    return data, anchor


@pytest.mark.parametrize(
    "operation, copied", [(LINE, 0), (TWO, 1), (THREE, 3)], ids=[LINE, TWO, THREE]
)
@settings(max_examples=150)
@given(case=files_and_anchors(), text=st.text(alphabet="X\n\r", max_size=4))
def test_agrees_with_the_plain_pass(worker, operation, copied, case, text):
    data, anchor = case
    folder = worker.folder
    target = folder / "f.txt"
    target.write_bytes(data)
    os.utime(target, ns=(1_000_000_000, 1_000_000_000))
    before = target.stat()
    expected = model(read_model(data), text, anchor, copied)
    outcome = worker.call(operation, f"'f.txt', {text!r}, {anchor!r}")
    if expected is None:
        assert outcome == ("None", NOT_FOUND.format(anchor))
        after = target.stat()
        assert (after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns)
        assert target.read_bytes() == data
    else:
        assert outcome == ("None", "")
        # Written in text mode: every LF becomes the platform's line separator.
        assert target.read_bytes() == expected.replace("\n", os.linesep).encode()
    assert os.listdir(folder) == ["f.txt"]
