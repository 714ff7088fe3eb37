"""Copies the stand-in page and installs the Vantorix strategy into the copy, as a
frozen host would: the installer is imported in a fresh interpreter whose
sys._MEIPASS names the copy's folder."""

import shutil
import subprocess
import sys
from pathlib import Path

PAGE = Path(__file__).resolve().parent / "page"

# The installer edits files when it is imported and loads once per process, so
# each install gets an interpreter of its own.
_INSTALL = "import sys; sys._MEIPASS = sys.argv[1]; import Add_strategy_Vantorix"


def install_into_copy(dest_dir):
    """Copies host/page into dest_dir (replacing earlier copies of its files),
    installs the strategy there and returns the folder as a Path."""
    dest = Path(dest_dir).resolve()
    shutil.copytree(PAGE, dest, dirs_exist_ok=True)
    result = subprocess.run(
        [sys.executable, "-c", _INSTALL, str(dest)], capture_output=True, text=True, cwd=dest
    )
    # The installer reports problems on standard output and still succeeds.
    sys.stdout.write(result.stdout)
    if result.returncode != 0:
        raise RuntimeError(f"installing into {dest} failed:\n{result.stderr}")
    return dest
