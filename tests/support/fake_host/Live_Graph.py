"""Minimal Live_Graph the tests import Vantorix against."""


class LiveGraph:
    def __init__(self, *args):
        self.args = args
