"""Checks of the Windows wheel that tools/build_windows.sh writes, and of the
cibuildwheel configuration the wheels workflow builds with."""
