"""Stand-in for the host's live statistics window."""


class LiveGraph:
    def __init__(self, title, strategy, icon, initial_balance):
        self.title = title
        self.strategy = strategy
        self.icon = icon
        self.points = []
