"""Minimal Spinwright the tests import Vantorix against; tests swap in recording fakes."""


def get_base_units(casino, table, currency):
    return [1, 2, 5]
