"""Tests of the documentation: every example of README.md and docs/ runs."""
