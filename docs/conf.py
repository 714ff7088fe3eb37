"""Sphinx configuration: Markdown pages (MyST), the API read from the installed
package's docstrings and its native functions' text signatures (autodoc), and
the furo theme. tools/docs.sh builds it, warnings as errors."""

import importlib.metadata
import re

project = "Vantorix"
author = "the Vantorix developers"
release = version = importlib.metadata.version("vantorix")

extensions = ["myst_parser", "sphinx.ext.autodoc"]
source_suffix = {".md": "markdown"}
myst_heading_anchors = 3
myst_enable_extensions = ["deflist"]

html_theme = "furo"
html_title = f"Vantorix {release}"

# The signatures as help() shows them: names and defaults. The native functions
# carry no annotations, and the Python ones' aliases (Amount) say less than the text.
autodoc_typehints = "none"
autodoc_member_order = "bysource"
# `name` in a docstring is a name in code.
default_role = "literal"

# A docstring's line that starts "name: ..." or "a, b: ..." tells one parameter
# or field; each becomes a paragraph of its own, its names in code.
PARAMETER = re.compile(r"^([a-z_][a-z0-9_]*(?:, [a-z_][a-z0-9_]*)*): (.*)$")


def paragraphs(app, what, name, obj, options, lines):
    out = []
    for line in lines:
        match = PARAMETER.match(line)
        if match:
            names = ", ".join(f"``{n}``" for n in match.group(1).split(", "))
            if out and out[-1]:
                out.append("")
            out.append(f"{names}: {match.group(2)}")
        else:
            out.append(line)
    lines[:] = out


def struct_fields(app, what, name, obj, options, lines):
    """A result that is a struct sequence says its fields in tuple order: the
    reference lists them by name."""
    fields = getattr(obj, "__match_args__", None)
    if what == "class" and fields and isinstance(obj, type) and issubclass(obj, tuple):
        listed = ", ".join(f"``{field}``" for field in fields)
        lines += ["", f"A named tuple of {len(fields)} fields, in this order: {listed}."]


def no_class_signature(app, what, name, obj, options, signature, return_annotation):
    # Results are made by the functions, never by the user.
    if what == "class":
        return "", None
    return None


def setup(app):
    app.connect("autodoc-process-docstring", paragraphs)
    app.connect("autodoc-process-docstring", struct_fields)
    app.connect("autodoc-process-signature", no_class_signature)
