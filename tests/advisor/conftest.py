"""The advisor's servers and a headless browser, shared by its tests."""

import pytest

from advisor.served import LONG_CAP, Served, make_driver


@pytest.fixture(scope="session")
def advisor():
    served = Served("--state-cap", str(LONG_CAP))
    yield served
    served.stop()


@pytest.fixture(scope="session")
def small_cap_advisor():
    """A server whose cap (100,000 states) the base unit 0.5 at 1000/100/900 passes."""
    served = Served("--state-cap", "100000")
    yield served
    served.stop()


@pytest.fixture(scope="module")
def browser():
    driver = make_driver()
    yield driver
    driver.quit()
