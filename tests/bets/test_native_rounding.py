"""The native round(x, 2) and round(x, 10) against the built-in round, bit for
bit, on millions of doubles: ties, values just beside them, negatives, zeros
and the ends of the ranges where the method changes."""

import array
import math
import random
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

from support.paths import ROOT

SOURCE = Path(__file__).resolve().parent / "round_check.cpp"


@pytest.fixture(scope="module")
def native_round(tmp_path_factory):
    compiler = shutil.which("g++") or shutil.which("clang++")
    if not compiler:
        pytest.skip("no C++ compiler")
    exe = tmp_path_factory.mktemp("round") / "round_check"
    # The module's own flags: no contraction, no fast-math.
    subprocess.run(
        [
            compiler,
            "-O2",
            "-std=c++17",
            "-ffp-contract=off",
            f"-I{ROOT}",
            str(SOURCE),
            "-o",
            str(exe),
        ],
        check=True,
    )

    def run(values):
        data = array.array("d", values).tobytes()
        out = subprocess.run([str(exe)], input=data, capture_output=True, check=True).stdout
        results = array.array("d")
        results.frombytes(out)
        return results[0::2], results[1::2]

    return run


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def neighbours(x, count=2):
    out = [x]
    down = up = x
    for _ in range(count):
        down, up = math.nextafter(down, -math.inf), math.nextafter(up, math.inf)
        out += [down, up]
    return out


def tricky_values():
    rng = random.Random(20261216)
    values = [
        0.0,
        -0.0,
        0.125,
        0.375,
        2.675,
        1.005,
        0.5,
        1.5,
        2.5,
        -0.125,
        -2.675,
        1e-300,
        -1e-300,
        5e-324,
        math.inf,
        -math.inf,
        math.nan,
        1e300,
        -1e300,
    ]
    # Exact ties and their neighbours for both digit counts.
    for digits in (2, 10):
        scale = 10.0**digits
        for _ in range(60000):
            k = rng.randrange(-(10**7), 10**7)
            values += neighbours((k + 0.5) / scale, 1)
            values += neighbours(k / scale, 1)
        # Dyadic ties exactly representable: m / 2^j with few bits.
        for _ in range(20000):
            j = rng.randrange(1, 12)
            values += neighbours(rng.randrange(-(2**20), 2**20) / 2**j, 1)
        # Around where p = x * 10^digits crosses 2^52 and 2^53, and beyond.
        for edge in (2.0**52 / scale, 2.0**53 / scale, 2.0**51 / scale):
            for _ in range(3000):
                v = edge * (1 + rng.uniform(-1e-3, 1e-3))
                values += neighbours(v, 2) + neighbours(-v, 1)
    # Cents amounts and products with binary noise, as the bet rules make them.
    for _ in range(200000):
        c = rng.randrange(-(10**9), 10**9) / 100
        values += [c, c * 7 / 3, c * 4 / 3, 2 * c / 3 * 2, c + 0.1 * rng.randrange(100)]
    # Random bit patterns over every magnitude.
    for _ in range(300000):
        values.append(struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0])
    for _ in range(300000):
        values.append(rng.uniform(-1e6, 1e6))
    return values


def test_native_rounding_equals_builtin_round(native_round):
    values = tricky_values()
    two, ten = native_round(values)
    mismatches = []
    for x, r2, r10 in zip(values, two, ten):
        for got, digits in ((r2, 2), (r10, 10)):
            expected = round(x, digits)
            if bits(got) != bits(expected) and not (math.isnan(got) and math.isnan(expected)):
                mismatches.append((x, digits, got, expected))
    assert len(values) > 2_000_000
    assert mismatches[:5] == []
