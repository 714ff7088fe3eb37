"""The native module's stub, _exact.pyi, installed beside it for type checkers:
it names what the module exports, and each function with the parameters the
module's own signatures give."""

import ast
import inspect
from pathlib import Path

import vantorix_analysis._exact as native

STUB = ast.parse(Path(native.__file__).with_name("_exact.pyi").read_text())


def stub_names():
    names = {}
    for node in STUB.body:
        if isinstance(node, ast.FunctionDef | ast.ClassDef):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
    return {name: node for name, node in names.items() if not name.startswith("_")}


def test_the_stub_names_every_export_and_nothing_else():
    exported = {name for name in dir(native) if not name.startswith("_")}
    assert set(stub_names()) == exported


def test_each_function_of_the_stub_takes_the_modules_parameters():
    for name, node in stub_names().items():
        if not isinstance(node, ast.FunctionDef):
            continue
        parameters = inspect.signature(getattr(native, name)).parameters.values()
        given = node.args
        assert [a.arg for a in given.posonlyargs + given.args] == [
            p.name for p in parameters if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)
        ], name
        assert [a.arg for a in given.kwonlyargs] == [
            p.name for p in parameters if p.kind is p.KEYWORD_ONLY
        ], name


def test_each_result_class_of_the_stub_has_the_modules_fields():
    for name, node in stub_names().items():
        kind = getattr(native, name)
        if isinstance(node, ast.ClassDef) and hasattr(kind, "__match_args__"):
            properties = [item.name for item in node.body if isinstance(item, ast.FunctionDef)]
            assert properties == list(kind.__match_args__), name
