"""The checks that run the documentation's examples, tried on pages of their own:
each kind of block passes when it prints what it shows, and fails, saying what
differs, when it does not."""

import pytest
from sybil.example import SybilFailure

from docs.examples import SYBIL, teardown

SETTING = "--base-unit 1 --balance 1000 --goal 100 --loss 900"
ANALYSIS = f"python -m vantorix_analysis {SETTING}"
HEADER = "Base unit 1, balance 1000, goal +100, loss limit -900 (mode Conservative)"
# The last line the command prints, after what a session costs.
LAST = "    -16.80 = -621.62 / 37 + 0.00 of rounding payouts to the cent"

# (what, the block's language, its text, None or a text the failure holds)
CASES = [
    (
        "a command's output, a time left out",
        "console",
        f"$ {ANALYSIS}\n{HEADER}\n...\n  States solved                    51,914 in ... s\n...\n{LAST}\n",
        None,
    ),
    (
        "output that stops before the command's last line",
        "console",
        f"$ {ANALYSIS}\n{HEADER}\n...\n  States solved                    51,914 in ... s\n",
        "What a session costs the player",
    ),
    (
        "a command over two lines",
        "console",
        f"$ python -m vantorix_analysis \\\n    {SETTING}\n{HEADER}\n...\n",
        None,
    ),
    (
        "a figure that differs",
        "console",
        f"$ {ANALYSIS}\n{HEADER.replace('900', '800')}\n...\n",
        "loss limit -900",
    ),
    (
        "a refusal, on standard error",
        "console",
        f"$ {ANALYSIS.replace('900', '-900')}\nerror: --loss must not be negative, got -900\n",
        None,
    ),
    (
        "a refusal the page does not show",
        "console",
        f"$ {ANALYSIS.replace('900', '-900')}\n",
        "exit status 2",
    ),
    ("a command that is not python", "console", "$ ls\n", "only python commands run here"),
    ("output with no command", "console", f"{HEADER}\n", "no command above it"),
    ("a doctest", "python", ">>> 6 * 7\n42\n", None),
    ("a doctest that differs", "python", ">>> 6 * 7\n41\n", "Expected:"),
    (
        "a session with the host's modules",
        "pycon",
        '>>> import sys; sys.path.insert(0, "host")\n'
        ">>> import random, Vantorix\n"
        '>>> random.seed(12345); Vantorix.Vantorix_Percentage(1, 1000, 100, 900, "me", True)\n'
        "81.5\n",
        None,
    ),
    ("a session that differs", "pycon", ">>> 6 * 7\n41\n", "fresh interpreter"),
    (
        "a Windows command a console block runs",
        "powershell",
        f"py -3.12 -m vantorix_analysis {SETTING}\n",
        None,
    ),
    (
        "a Windows command no console block runs",
        "powershell",
        "py -3.12 -m vantorix_analysis --base-unit 2 --balance 3 --goal 4 --loss 5\n",
        "no console block",
    ),
    (
        "Windows commands that are not the analysis's",
        "powershell",
        '$wheel = "vantorix.whl"\npy -3.12 -m pip install $wheel --no-deps  # not run\n',
        None,
    ),
]


@pytest.mark.parametrize(("what", "language", "text", "failure"), CASES, ids=[c[0] for c in CASES])
def test_a_block_passes_only_when_it_prints_what_it_shows(tmp_path, what, language, text, failure):
    page = tmp_path / "page.md"
    page.write_text(f"# A page\n\n```{language}\n{text}```\n")
    document = SYBIL.parse(page)
    (example,) = document.examples()
    try:
        if failure is None:
            example.evaluate()
        else:
            with pytest.raises(SybilFailure) as failed:
                example.evaluate()
            assert failure in str(failed.value)
    finally:
        teardown(document.namespace)
