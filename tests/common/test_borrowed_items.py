"""User code that runs in the middle of a call (a comparison, __float__, a
callback, a number's arithmetic) and empties every list or mapping that holds
the item it was called on: each module keeps its own reference to what it still
uses, so the call goes on. Each case runs in a fresh interpreter with the
debug allocator (or under the sanitizers' malloc), where a freed item is
noticed."""

import os
import textwrap

import pytest

from support.fresh import run_fresh
from support.installer_helpers import copy_page, run_installer
from support.paths import FAKE_HOST

# Empties every list and mapping (of the given kinds) that refers to `item`;
# and a progress callback that does so.
EMPTY_HOLDERS = """
import gc

def empty_holders(item, kinds):
    for holder in gc.get_referrers(item):
        if type(holder) in kinds:
            holder.clear()

class EmptyingProgress:
    calls = 0

    def __call__(self, done):
        EmptyingProgress.calls += 1
        empty_holders(self, (dict,))
"""

CASES = {
    "rank, a unit whose comparison empties the list of units": (
        """
        import vantorix_analysis as va

        class Unit(float):
            def __le__(self, other):
                empty_holders(self, (list,))
                return float(self) <= other

        units = [Unit(1.5), Unit(1.5), Unit(2.0)]
        ranking = va.rank(units, 1000, 100, 900)
        print([float(u) for u, _, _ in ranking],
              all(p == va.exact(float(u), 1000, 100, 900).p_goal for u, p, _ in ranking))
        """,
        "[2.0, 1.5, 1.5] True",
    ),
    "host_pick_chances, a chance whose __float__ empties the list of chances": (
        """
        import vantorix_analysis as va

        class Chance:
            def __float__(self):
                empty_holders(self, (list,))
                return 2.0

            def __repr__(self):
                return "Chance()"

        try:
            va.host_pick_chances([Chance(), 0.5])
        except ValueError as e:
            print(e)
        """,
        "a chance must lie between 0 and 1, got Chance()",
    ),
    "exact, a progress callback that empties the mapping it came in": (
        """
        import vantorix_analysis as va

        result = va.exact(1, 1000, 1000, 900, **{"progress": EmptyingProgress()})
        print(result.states, EmptyingProgress.calls > 1)
        """,
        "757695 True",
    ),
    "simulate, a progress callback that empties the mapping it came in": (
        """
        import vantorix_analysis as va

        result = va.simulate(1, 100, 10, 50, **{"sessions": 2_000_000, "seed": 5,
                                                  "progress": EmptyingProgress()})
        print(result.sessions, EmptyingProgress.calls > 1)
        """,
        "2000000 True",
    ),
    "frontier, a goal whose __repr__ empties the list of goals as it is refused": (
        """
        import vantorix_analysis as va

        class Goal(float):
            def __repr__(self):
                empty_holders(self, (list,))
                return "Goal"

        try:
            va.frontier(1, 1000, (Goal(g) for g in (20.0, 10.0)), [100])
        except ValueError as e:
            print(e)
        """,
        "goals must be in ascending order, each above the last: goals[1] Goal follows Goal",
    ),
    "frontier, a progress callback and a collection hook that empty the lists of its grid": (
        """
        import gc
        import vantorix_analysis as va

        goal, loss = 1000.5, 900.5
        def empty(*args):
            empty_holders(goal, (list,))
            empty_holders(loss, (list,))

        gc.callbacks.append(empty)
        rows = va.frontier(1, 1000, [10.5, goal], [loss], progress=empty)
        gc.callbacks.remove(empty)
        print([(r.goal, r.max_loss) for r in rows])
        """,
        "[(10.5, 900.5), (1000.5, 900.5)]",
    ),
    "ceil_to_precision, a precision whose comparison empties the mapping it came in": (
        """
        import Vantorix

        class Precision(float):
            def __eq__(self, other):
                empty_holders(self, (dict,))
                return float(self) == other

            __hash__ = float.__hash__

        print(Vantorix.ceil_to_precision(**{"value": 7.0, "precision": Precision(3.0)}))
        """,
        "9.0",
    ),
    "Vantorix_Optimal_Base_Unit, a loss limit whose comparison empties the mapping": (
        """
        import types
        import Vantorix

        class Loss(float):
            def __ge__(self, other):
                empty_holders(self, (dict,))
                return float(self) >= other

        Vantorix.Spinwright = types.SimpleNamespace(get_base_units=lambda *a: [1, 2])
        unit, _ = Vantorix.Vantorix_Optimal_Base_Unit(
            "c", "t", "EUR", 100, 10, **{"max_loss": Loss(50.0), "username": "u"})
        print(unit in (1, 2))
        """,
        "Please wait while calculating the optimal base unit ...\nTrue",
    ),
}


def debug_allocator():
    # Under the sanitizers the interpreter's malloc is what they watch.
    return {} if os.environ.get("VANTORIX_SANITIZED") else {"PYTHONMALLOC": "debug"}


@pytest.mark.parametrize("case", CASES)
def test_user_code_that_empties_what_holds_an_item_cannot_free_it_under_the_call(case):
    code, expected = CASES[case]
    done = run_fresh(
        EMPTY_HOLDERS + textwrap.dedent(code), path=(FAKE_HOST,), env=debug_allocator()
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == expected


def test_a_page_line_that_empties_the_list_of_lines_cannot_free_it(tmp_path):
    # The installer reads the file through the interpreter's open: one that
    # gives lines of its own, whose membership test empties every list of them.
    page = copy_page(tmp_path / "page")
    target = tmp_path / "target.html"
    target.write_text("a\nanchor\nb\nc\nd\n")
    code = (
        EMPTY_HOLDERS
        + f"""
import builtins

class Line(str):
    def __contains__(self, text):
        empty_holders(self, (list,))
        return str.__contains__(self, text)

class Page:
    def __init__(self, *args):
        pass

    def readlines(self):
        return [Line(t) for t in ("a\\n", "anchor\\n", "b\\n", "c\\n", "d\\n")]

    def close(self):
        pass

real_open = builtins.open
builtins.open = Page
try:
    installer.add_code_after_three_lines({str(target)!r}, "X", "anchor")
finally:
    builtins.open = real_open
print("returned")
"""
    )
    done = run_installer(page, code, env=debug_allocator())
    assert done.returncode == 0, done.stderr
    # The stand-in's open cannot write: the failure is the report line.
    assert done.stdout.splitlines()[-2:] == [
        "An error occurred: 'Page' object has no attribute 'writelines'",
        "returned",
    ]
