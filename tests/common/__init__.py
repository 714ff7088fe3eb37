"""Tests of the module frame that every module loads through (common/)."""
