"""Stand-in for the host's Spinwright module (table, chips, records, e-mail)."""

BASE_UNITS = {"default": [0.1, 0.2, 0.5, 1, 2, 5, 10, 25]}


def get_base_units(casino, table, currency):
    """The base units the host offers for a casino, table and currency."""
    return list(BASE_UNITS.get(casino, BASE_UNITS["default"]))
