"""The traceback entries an error carries, by name, and the source lines the
native ones point at."""

import traceback

from support.paths import ROOT

NATIVE_FOLDERS = ("common", "strategy", "installer", "analysis")
# Python-free: no error is set there, so no entry points into it.
PYTHON_FREE = ("analysis/core",)


def entry_names(exc):
    """The names of the entries in exc's traceback, outermost first: the module's
    functions show as "Vantorix.<name>"."""
    return [frame.name for frame in traceback.extract_tb(exc.__traceback__)]


def native_entry(exc, name):
    """The innermost entry called `name`, as (file name, the text of its line):
    the file is looked up among the modules' sources."""
    (frame,) = [f for f in traceback.extract_tb(exc.__traceback__) if f.name == name][-1:]
    (path,) = [
        p
        for folder in NATIVE_FOLDERS
        for p in (ROOT / folder).rglob(frame.filename)
        if not any(p.is_relative_to(ROOT / free) for free in PYTHON_FREE)
    ]
    return frame.filename, path.read_text().splitlines()[frame.lineno - 1]
