"""The timing both measurements share: the best of five rounds, per call."""
from __future__ import annotations

import sys
import time
from typing import Callable

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 20000


def per_call(run: Callable[[], object]) -> float:
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(ROUNDS):
            run()
        best = min(best, (time.perf_counter() - start) / ROUNDS)
    return best
