"""Checks of the Windows modules that tools/build_windows.sh writes."""
