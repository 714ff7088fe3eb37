"""The module frame every module loads through (common/), where a host may stress
it, tried on Vantorix and Add_strategy_Vantorix: an embedding program that
restarts the interpreter, and interpreters with their own GILs importing at once."""

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

from support.fresh import run_fresh
from support.installer_helpers import INSTALLED, copy_page
from support.paths import FAKE_HOST

HERE = Path(__file__).resolve().parent
INTERPRETER_CHANGE = (
    "Interpreter change detected - this module can only be loaded into one interpreter per process."
)


@pytest.fixture(scope="module")
def restart_host(tmp_path_factory):
    config = Path(sys.base_prefix) / "bin" / "python3.12-config"
    compiler = shutil.which(os.environ.get("CC", "cc"))
    if not config.exists() or compiler is None:
        pytest.skip("needs python3.12-config and a C compiler to build an embedding host")
    flags = subprocess.run(
        [str(config), "--cflags", "--ldflags", "--embed"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.split()
    exe = tmp_path_factory.mktemp("host") / "restart_host"
    subprocess.run(
        [
            compiler,
            str(HERE / "restart_host.c"),
            "-o",
            str(exe),
            *flags,
            f"-Wl,-rpath,{sysconfig.get_config_var('LIBDIR')}",
        ],
        check=True,
    )
    return exe


# The interpreter's own _datetime does not survive a restart in 3.12.1 (it
# aborts on its second initialisation, with no module of ours loaded), so these
# rounds import a plain stand-in in its place.
DATETIME_STAND_IN = """
class datetime:
    pass
"""


def run_rounds(exe, script, rounds, page):
    stand_in = page / "stand_in"
    stand_in.mkdir(exist_ok=True)
    (stand_in / "datetime.py").write_text(DATETIME_STAND_IN)
    env = dict(os.environ)
    env["PYTHONHOME"] = sys.base_prefix
    env["PYTHONPATH"] = os.pathsep.join(
        [str(stand_in), str(FAKE_HOST), sysconfig.get_paths()["platlib"]]
    )
    env["PAGE"] = str(page)
    return subprocess.run(
        [str(exe), script, str(rounds)], capture_output=True, text=True, env=env, timeout=300
    )


ROUND = """
import os, random, sys
sys._MEIPASS = os.environ["PAGE"]
import Vantorix, Add_strategy_Vantorix
random.seed(7)
print(Vantorix.get_ranges("high"), Vantorix.Vantorix_Simulator(1, 100, 10, 50),
      Vantorix.Vantorix_Percentage(1, 100, 10, 50, "user", False))
"""


def test_a_restarted_interpreter_loads_both_modules_afresh(restart_host, tmp_path):
    page = copy_page(tmp_path / "page")
    done = run_rounds(restart_host, ROUND, 3, page)
    assert done.returncode == 0, done.stderr
    rounds = [line for line in done.stdout.splitlines() if line.startswith("(")]
    # Every round computes the same figures in its own interpreter.
    assert len(rounds) == 3 and len(set(rounds)) == 1, done.stdout
    for name in ("index.html", "scripts.js"):
        assert (page / name).read_bytes() == (INSTALLED / name).read_bytes()


def test_a_load_that_failed_before_the_restart_loads_afresh_after_it(restart_host, tmp_path):
    # The first round fails halfway through the load (no Live_Graph); what it
    # made belongs to that interpreter and must not reach the next one.
    script = """
import os, sys
first = not os.path.exists(os.environ["PAGE"] + "/done")
if first:
    open(os.environ["PAGE"] + "/done", "w").close()
    sys.modules["Live_Graph"] = None
try:
    import Vantorix
    print("loaded", Vantorix.get_ranges("low"))
except ImportError as error:
    print("refused", type(error).__name__, error.name)
"""
    done = run_rounds(restart_host, script, 2, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "refused ModuleNotFoundError Live_Graph",
        "loaded ([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], [13, 14, 15, 16, 17, 18])",
    ]


@pytest.mark.parametrize("module", ["Vantorix", "Add_strategy_Vantorix"])
def test_first_imports_in_two_own_gil_interpreters_at_once(module, tmp_path):
    # Both interpreters start importing together; whichever records itself
    # first loads the module, the other is refused with the one message, and
    # nothing crashes. Repeated in fresh processes to give the race a chance.
    copy_page(tmp_path)
    code = f"""
import sys, threading
import _xxsubinterpreters as interpreters
sys._MEIPASS = {str(tmp_path)!r}
interps = [interpreters.create(isolated=True) for _ in range(2)]
start = threading.Barrier(2)
outcomes = []
def run(interp):
    start.wait()
    try:
        interpreters.run_string(interp, "import sys; sys._MEIPASS = {str(tmp_path)!r}; import {module}")
        outcomes.append("loaded")
    except interpreters.RunFailedError as error:
        outcomes.append(str(error))
threads = [threading.Thread(target=run, args=(i,)) for i in interps]
for t in threads: t.start()
for t in threads: t.join()
print(sorted(outcomes))
"""
    for _ in range(5):
        done = run_fresh(code)
        assert done.returncode == 0, done.stderr
        assert done.stdout.strip() == str(
            sorted(["loaded", f"<class 'ImportError'>: {INTERPRETER_CHANGE}"])
        )
