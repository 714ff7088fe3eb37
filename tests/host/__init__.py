"""Tests of the stand-in host and of the main job on it."""
