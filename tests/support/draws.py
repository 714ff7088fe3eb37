"""Counting the interpreted randint calls of a call: zero means the native fast
path played it."""

import random
import sys

RANDINT_CODE = random.Random.randint.__code__


def randint_calls(call):
    """Runs `call` and gives its result and the interpreted randint calls it made."""
    count = 0

    def profile(frame, event, arg):
        nonlocal count
        if event == "call" and frame.f_code is RANDINT_CODE:
            count += 1

    sys.setprofile(profile)
    try:
        result = call()
    finally:
        sys.setprofile(None)
    return result, count
