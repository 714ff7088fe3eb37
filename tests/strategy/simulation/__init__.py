"""Tests of the simulation (strategy/simulation/): the simulator, the estimate, the search and their fast path."""
