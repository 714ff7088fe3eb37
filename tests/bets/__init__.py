"""Tests of the bet rules' native arithmetic (bets/), against the interpreter."""
