#!/usr/bin/env python3
"""Prints the rows of POWER_LIMIT_CASES in tests/wide_number_test.cc: pairs
(x, y) whose t = y ln x lies next to the limits +-709.78125 of the
exponential path of '^', each with the side the decision must give (1 at or
above 709.78125, -1 at or below -709.78125, else 0). For each range of
bases and each limit, of 20,000 seeded bases the one whose nearest y puts
t closest to the limit (within about 10^-17 of it: closer than the x87
format's 64 bits can tell), with the doubles on either side of that y. The
candidates come from the system's log; each side is decided with 60
decimal digits, so the rows are right whatever that log gave. Run it from
the repository root and paste its output between the table's braces."""

import math
import random
from decimal import Decimal, getcontext

getcontext().prec = 60
LIMIT = Decimal(709.78125)
TRIALS = 20000
RANGES = [
    ("x just above 1", lambda: 1 + random.uniform(1e-12, 1e-9)),
    ("x just below 1", lambda: 1 - random.uniform(1e-12, 1e-9)),
    ("x in [sqrt(1/2), sqrt(2))", lambda: random.uniform(0.71, 1.41)),
    ("x near 2", lambda: random.uniform(1.5, 3)),
    ("x large", lambda: 2.0 ** random.uniform(100, 1023)),
    ("x small", lambda: 2.0 ** random.uniform(-1022, -100)),
]


def t_of(x, y):
    return Decimal(y) * Decimal(x).ln()  # Decimal(float) is exact


def side(x, y):
    t = t_of(x, y)
    return 1 if t >= LIMIT else (-1 if t <= -LIMIT else 0)


def neighbours(y):
    return (math.nextafter(y, -math.inf), y, math.nextafter(y, math.inf))


def main():
    random.seed(11)
    for name, draw in RANGES:
        for sign in (1, -1):
            best = None
            for _ in range(TRIALS):
                x = draw()
                if x == 1.0:
                    continue
                for y in neighbours(float(sign * LIMIT) / math.log(x)):
                    distance = abs(abs(t_of(x, y)) - LIMIT)
                    if best is None or distance < best[0]:
                        best = (distance, x, y)
            _, x, y = best
            for yy in neighbours(y):
                gap = float(abs(t_of(x, yy)) - LIMIT)
                print("  { %s, %s, %d },  // |t| - limit %.2e; %s"
                      % (x.hex(), yy.hex(), side(x, yy), gap, name))


if __name__ == "__main__":
    main()
