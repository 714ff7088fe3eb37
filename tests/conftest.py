"""Shared fixtures: Vantorix imported against the tests' own host modules."""

import sys

import pytest

from support.paths import FAKE_HOST

sys.path.insert(0, str(FAKE_HOST))

import Vantorix  # noqa: E402  (needs the fake host on the path)


@pytest.fixture(scope="session")
def vx():
    """The module, loaded once per process as the host loads it."""
    return Vantorix
