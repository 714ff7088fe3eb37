"""Tests of live play (strategy/live/): a session through the host, its settings and its end."""
