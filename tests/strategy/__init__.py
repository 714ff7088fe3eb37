"""Tests of the Vantorix module: its frame and bet rules here, live play and the
simulation in the folders that mirror strategy/."""
