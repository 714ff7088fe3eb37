"""Writes the import library of python312.dll for a module's objects.

The .def lists exactly the interpreter symbols the objects leave undefined, so
it follows the sources. A symbol the headers do not declare PyAPI_FUNC or
PyAPI_DATA is refused here: python312.dll would not export it, and the module
would link but fail to load on Windows.
"""

import argparse
import pathlib
import re
import subprocess
import sys

_DECLARATION = re.compile(r"\bPyAPI_(FUNC|DATA)\s*\(")
# After the type: attributes such as _Py_NO_RETURN, then the name, which is the
# last word before "(", ";" or "[", or a function pointer's "(*name)".
_NAME = re.compile(r"[^;(\[]*?(\w+)\s*[;(\[]|\s*\(\s*\*\s*(\w+)")
# A name the headers rename, as PY_SSIZE_T_CLEAN does PyArg_ParseTupleAndKeywords.
_ALIAS = re.compile(r"^\s*#\s*define\s+(\w+)\s+(\w+)\s*$", re.MULTILINE)


# Declarations the interpreter makes only for a platform without threads (WASI),
# in its place: on Windows the C runtime's winpthread has them, and a module
# that locks a std::mutex calls them there.
_NOT_ON_WINDOWS = {"pthread_stubs.h"}


def declared_names(include_dir):
    """Maps each name the headers declare through PyAPI_* to 'FUNC' or 'DATA'."""
    names, aliases = {}, []
    for header in pathlib.Path(include_dir).rglob("*.h"):
        if header.name in _NOT_ON_WINDOWS:
            continue
        text = header.read_text(encoding="utf-8", errors="replace")
        aliases += _ALIAS.findall(text)
        for match in _DECLARATION.finditer(text):
            depth, i = 1, match.end()
            while depth and i < len(text):  # the return type may hold parentheses
                depth += {"(": 1, ")": -1}.get(text[i], 0)
                i += 1
            name = _NAME.match(text, i)
            if name:
                names.setdefault(name.group(1) or name.group(2), match.group(1))
    for name, target in aliases:
        if name in names:
            names.setdefault(target, names[name])
    return names


def undefined_symbols(nm, objects):
    out = subprocess.run(
        [nm, "--undefined-only", "--format=posix", *objects],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    symbols = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1] == "U":
            symbols.add(fields[0])
    return symbols


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nm", required=True)
    parser.add_argument("--dlltool", required=True)
    parser.add_argument("--include-dir", required=True)
    parser.add_argument("--dll", required=True, help="e.g. python312.dll")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()

    declared = declared_names(args.include_dir)
    used, unknown = {}, []
    for symbol in sorted(undefined_symbols(args.nm, args.objects)):
        name = symbol[len("__imp_") :] if symbol.startswith("__imp_") else symbol
        if name in declared:
            used[name] = declared[name]
        elif name.startswith(("Py", "_Py")):
            unknown.append(name)
    if unknown:
        sys.exit(
            f"{args.dll} exports no {', '.join(unknown)} "
            f"(not declared PyAPI_FUNC/PyAPI_DATA in {args.include_dir})"
        )

    out = pathlib.Path(args.out_dir)
    out.mkdir(parents=True, exist_ok=True)
    stem = pathlib.Path(args.dll).stem
    lines = [f"LIBRARY {args.dll}", "EXPORTS"]
    lines += [
        f"    {name} DATA" if kind == "DATA" else f"    {name}"
        for name, kind in sorted(used.items())
    ]
    definition = out / f"{stem}.def"
    definition.write_text("\n".join(lines) + "\n", encoding="ascii")
    subprocess.run(
        [
            args.dlltool,
            "--input-def",
            str(definition),
            "--dllname",
            args.dll,
            "--output-lib",
            str(out / f"lib{stem}.a"),
        ],
        check=True,
    )


if __name__ == "__main__":
    main()
