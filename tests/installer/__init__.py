"""Tests of the Add_strategy_Vantorix module."""
