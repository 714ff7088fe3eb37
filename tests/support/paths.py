"""Where the tests find the project's files."""

from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent
ROOT = TESTS.parent
SUPPORT = TESTS / "support"
FAKE_HOST = SUPPORT / "fake_host"  # the minimal host modules Vantorix is imported against
HOST = ROOT / "host"  # the stand-in host
DEMO = ROOT / "demo"  # the main job, run on the stand-in host
