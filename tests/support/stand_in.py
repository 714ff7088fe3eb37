"""The stand-in host's modules (host/), each loaded afresh under a name of the
test's own, so that a test's changes to one never reach another's copy."""

import importlib.util

from support.paths import HOST


def load_stand_in(name, file):
    spec = importlib.util.spec_from_file_location(name, HOST / file)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
