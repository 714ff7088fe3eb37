"""The traceback entries an error carries, by name."""

import traceback


def entry_names(exc):
    """The names of the entries in exc's traceback, outermost first: the module's
    functions show as "Vantorix.<name>"."""
    return [frame.name for frame in traceback.extract_tb(exc.__traceback__)]
