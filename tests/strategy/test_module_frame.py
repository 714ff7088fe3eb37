"""How Vantorix loads, how its functions bind their arguments, and how errors
carry the module's traceback entries."""

import builtins
import types

import pytest

from support.fresh import run_fresh
from support.paths import FAKE_HOST
from support.tracebacks import entry_names, native_entry

FUNCTIONS = [
    "read_data_from_file",
    "process_data",
    "ceil_to_precision",
    "get_ranges",
    "Vantorix_Strategy",
    "Vantorix_Simulator",
    "Vantorix_Percentage",
    "Vantorix_Optimal_Base_Unit",
]
IMPORTED = ["Spinwright", "time", "datetime", "os", "json", "Live_Graph", "math", "random"]


def test_namespace_holds_imports_then_functions_in_order(vx):
    names = [n for n in vars(vx) if not n.startswith("__")]
    assert names == IMPORTED + FUNCTIONS
    import datetime

    assert vx.datetime is datetime.datetime
    for name in FUNCTIONS:
        f = getattr(vx, name)
        assert isinstance(f, types.BuiltinFunctionType)
        assert (f.__name__, f.__module__, f.__doc__) == (name, "Vantorix", None)
    assert vx.__doc__ is None
    assert vx.__file__ == vx.__spec__.origin
    assert vx.__loader__ is vx.__spec__.loader
    assert vx.__package__ == ""
    assert not hasattr(vx, "__path__")


BINDING_CASES = [
    (
        "ceil_to_precision",
        (1,),
        {},
        "ceil_to_precision() takes exactly 2 positional arguments (1 given)",
    ),
    (
        "ceil_to_precision",
        (1, 2, 3),
        {},
        "ceil_to_precision() takes exactly 2 positional arguments (3 given)",
    ),
    (
        "ceil_to_precision",
        (1, 2, 3),
        {"value": 1},
        "ceil_to_precision() takes exactly 2 positional arguments (3 given)",
    ),
    (
        "ceil_to_precision",
        (1, 2),
        {"value": 3},
        "ceil_to_precision() got multiple values for keyword argument 'value'",
    ),
    # the missing precision is found before the repeated keyword is looked at
    (
        "ceil_to_precision",
        (1,),
        {"value": 2},
        "ceil_to_precision() takes exactly 2 positional arguments (1 given)",
    ),
    (
        "ceil_to_precision",
        (),
        {"precision": 2},
        "ceil_to_precision() takes exactly 2 positional arguments (0 given)",
    ),
    (
        "ceil_to_precision",
        (),
        {"value": 1, "precision": 2, "step": 3},
        "ceil_to_precision() got an unexpected keyword argument 'step'",
    ),
    # the keywords after an unknown one still bind
    (
        "ceil_to_precision",
        (),
        {"step": 3, "value": 1, "precision": 2},
        "ceil_to_precision() got an unexpected keyword argument 'step'",
    ),
    ("ceil_to_precision", (1, 2), {1: 2}, "ceil_to_precision() keywords must be strings"),
    (
        "Vantorix_Simulator",
        (1, 2),
        {"goal": 3},
        "Vantorix_Simulator() takes exactly 4 positional arguments (3 given)",
    ),
    (
        "Vantorix_Percentage",
        (1, 100, 10, 50, "u"),
        {},
        "Vantorix_Percentage() takes exactly 6 positional arguments (5 given)",
    ),
    (
        "Vantorix_Optimal_Base_Unit",
        (),
        {},
        "Vantorix_Optimal_Base_Unit() takes exactly 7 positional arguments (0 given)",
    ),
    (
        "Vantorix_Strategy",
        tuple(range(12)),
        {},
        "Vantorix_Strategy() takes exactly 11 positional arguments (12 given)",
    ),
    # the interpreter's own refusals of one-argument functions
    ("get_ranges", (), {"option": "low"}, "Vantorix.get_ranges() takes no keyword arguments"),
    (
        "get_ranges",
        ("low", "high"),
        {},
        "Vantorix.get_ranges() takes exactly one argument (2 given)",
    ),
    ("process_data", (), {}, "Vantorix.process_data() takes exactly one argument (0 given)"),
]


@pytest.mark.parametrize("name,args,kwargs,message", BINDING_CASES)
def test_refused_binding(vx, name, args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        getattr(vx, name)(*args, **kwargs)
    assert str(caught.value) == message
    if name != "get_ranges" and name != "process_data":
        assert entry_names(caught.value)[-1] == f"Vantorix.{name}"


@pytest.mark.parametrize(
    "args,kwargs",
    [
        ((7, 3), {}),
        ((7,), {"precision": 3}),
        ((), {"precision": 3, "value": 7}),
    ],
)
def test_keywords_bind_by_name(vx, args, kwargs):
    assert vx.ceil_to_precision(*args, **kwargs) == 9


def test_body_runs_only_when_bound(vx, monkeypatch):
    calls = []
    monkeypatch.setattr(vx, "random", types.SimpleNamespace(randint=lambda *a: calls.append(a)))
    with pytest.raises(TypeError):
        vx.Vantorix_Simulator(1, 100, goal=10)
    assert calls == []


def test_error_of_a_body_carries_the_function_entry(vx):
    with pytest.raises(ValueError) as caught:
        vx.ceil_to_precision(5, 0.0)
    assert str(caught.value) == "Precision must be non-zero."
    assert entry_names(caught.value)[-1] == "Vantorix.ceil_to_precision"


def test_nested_failure_shows_outer_entry_above_inner(vx, monkeypatch):
    monkeypatch.setattr(vx, "random", types.SimpleNamespace(randint=lambda a, b: "x"))
    with pytest.raises(TypeError) as caught:
        vx.Vantorix_Percentage(1, 100, 10, 50, "user", True)
    names = entry_names(caught.value)
    assert names[-2:] == ["Vantorix.Vantorix_Percentage", "Vantorix.Vantorix_Simulator"]


@pytest.mark.parametrize(
    "op,file",
    [
        ("is_light", "session.cpp"),
        ("format_time", "session_end.cpp"),
        ("save_data", "session_end.cpp"),
    ],
)
@pytest.mark.parametrize("fault", [ZeroDivisionError, AttributeError])
def test_a_failed_host_call_names_the_line_that_made_it(live, monkeypatch, op, file, fault):
    # Not the helper the call went through (calls.hpp, host_calls.hpp).
    live.host(results=[5])
    if fault is ZeroDivisionError:
        monkeypatch.setattr(live.spinwright, op, lambda *args: 1 / 0)
    else:
        monkeypatch.delattr(type(live.spinwright), op)
    with pytest.raises(fault) as caught:
        live.play(goal=1)
    where, line = native_entry(caught.value, "Vantorix.Vantorix_Strategy")
    assert where == file
    assert "call_host(" in line, line


def test_replaced_bindings_take_effect_at_next_call(vx, monkeypatch):
    seen = []

    class Host:
        @staticmethod
        def get_base_units(*args):
            seen.append(args)
            return [7]

    monkeypatch.setattr(vx, "Spinwright", Host)
    assert vx.Vantorix_Optimal_Base_Unit("c", "t", "EUR", 100, 5, 50, "u") == (7, 0.0)
    assert seen == [("c", "t", "EUR")]


def test_missing_name_falls_back_to_builtins_then_name_error(vx, monkeypatch):
    import math

    monkeypatch.delattr(vx, "math")
    with pytest.raises(NameError) as caught:
        vx.ceil_to_precision(7, 3)
    assert str(caught.value) == "name 'math' is not defined"
    assert entry_names(caught.value)[-1] == "Vantorix.ceil_to_precision"
    monkeypatch.setattr(builtins, "math", math, raising=False)
    assert vx.ceil_to_precision(7, 3) == 9


def test_builtins_are_taken_at_load_not_from_the_namespace(vx, monkeypatch):
    monkeypatch.setattr(vx, "round", lambda *a: "replaced", raising=False)
    monkeypatch.setattr(builtins, "round", lambda *a: "replaced")
    assert vx.ceil_to_precision(0.5, 0.3) == 0.6


def test_second_import_gives_the_same_object_without_reloading():
    result = run_fresh("""
        import importlib, sys
        import Vantorix
        first = Vantorix
        first.random = "kept"
        del sys.modules["Vantorix"]
        again = importlib.import_module("Vantorix")
        print(again is first, again.random)
    """)
    assert result.stdout.split() == ["True", "kept"], result.stderr


def test_second_module_object_is_refused():
    result = run_fresh("""
        import importlib.util
        spec = importlib.util.find_spec("Vantorix")
        a = importlib.util.module_from_spec(spec)
        b = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(a)
        spec.loader.exec_module(a)  # the same object again: nothing happens
        try:
            spec.loader.exec_module(b)
        except RuntimeError as e:
            print(e)
        print(importlib.util.module_from_spec(spec) is a)
    """)
    assert result.stdout.splitlines() == [
        "Module 'Vantorix' has already been imported. Re-initialisation is not supported.",
        "True",
    ], result.stderr


def test_loading_in_a_subinterpreter_is_refused_at_every_attempt():
    result = run_fresh("""
        import Vantorix
        import _xxsubinterpreters as interpreters
        sub = interpreters.create()
        for _ in range(2):
            try:
                interpreters.run_string(sub, "import Vantorix")
            except interpreters.RunFailedError as e:
                print(e)
    """)
    message = (
        "<class 'ImportError'>: Interpreter change detected - this module can only be "
        "loaded into one interpreter per process."
    )
    assert result.stdout.splitlines() == [message, message], result.stderr


def test_failed_load_is_retried_once_the_module_is_present(tmp_path):
    host = tmp_path / "host"
    host.mkdir()
    (host / "Spinwright.py").write_text((FAKE_HOST / "Spinwright.py").read_text())
    result = run_fresh(
        f"""
        import sys, traceback
        try:
            import Vantorix
        except ModuleNotFoundError as e:
            print(e.name, [f.name for f in traceback.extract_tb(e.__traceback__)][-1])
        print("Vantorix" in sys.modules)
        with open({str(host / "Live_Graph.py")!r}, "w") as f:
            f.write("class LiveGraph: pass\\n")
        import importlib; importlib.invalidate_caches()
        import Vantorix
        print(Vantorix.ceil_to_precision(7, 3), Vantorix.Live_Graph.__name__)
    """,
        path=[host],
    )
    assert result.stdout.splitlines() == ["Live_Graph init Vantorix", "False", "9 Live_Graph"], (
        result.stderr
    )


def test_print_is_taken_from_the_builtins_at_its_first_use():
    result = run_fresh("""
        import builtins, sys
        import Vantorix
        lines = []
        builtins.print = lambda *a: lines.append(("first", a))
        Vantorix.Vantorix_Percentage(1, 100, 0, 50, "u", False)
        builtins.print = lambda *a: lines.append(("second", a))
        Vantorix.Vantorix_Percentage(1, 100, 0, 50, "u", False)
        sys.stdout.write(repr(lines))
    """)
    line = ("Please wait while calculating the probability ...",)
    assert result.stdout == repr([("first", line), ("first", line)]), result.stderr
