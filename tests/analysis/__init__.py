"""Tests of the exact analysis, the package vantorix_analysis."""
