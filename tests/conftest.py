"""Shared fixtures: Vantorix imported against the tests' own host modules, live
play against recording fakes, and a settings file of the test's own."""

import sys

import pytest
from hypothesis import HealthCheck
from hypothesis import settings as hypothesis_settings

from support.live_fakes import Live
from support.paths import FAKE_HOST

sys.path.insert(0, str(FAKE_HOST))

import Vantorix  # noqa: E402  (needs the fake host on the path)

# An example passes or fails by what it shows, never by how long it took: no
# deadline, and no health check that the machine's speed decides.
hypothesis_settings.register_profile(
    "any_speed", deadline=None, suppress_health_check=[HealthCheck.too_slow]
)
hypothesis_settings.load_profile("any_speed")


@pytest.fixture(scope="session")
def vx():
    """The module, loaded once per process as the host loads it."""
    return Vantorix


@pytest.fixture
def live(vx, monkeypatch):
    """Vantorix with every binding of live play replaced by a fake recording into
    one log; undone at the end of the test."""
    return Live(vx, monkeypatch)


@pytest.fixture
def settings(tmp_path, monkeypatch):
    """The settings file's path under an APPDATA of the test's own; neither the
    folder nor the file is made."""
    monkeypatch.setenv("APPDATA", str(tmp_path / "Roaming"))
    return tmp_path / "Roaming" / "Brisklot_Roulette" / "form_data.txt"
