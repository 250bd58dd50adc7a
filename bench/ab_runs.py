#!/usr/bin/env python3
"""Two or more builds of one command timed in turns, for differences of a few per cent.

hyperfine times each command's runs in one block, so a load that rises or falls on a
shared machine while it runs lands on one build only: on the 4096-tile sheet that put
identical builds 3-5 % apart, either way round. Here each round runs every build once,
in alternating order, and the mean's standard error tells a real difference from that
drift. On demand only; nothing here runs in the test suite.

usage: bench/ab_runs.py [--rounds N] [--remove FILE] PROGRAM... -- ARGUMENTS...
  Each PROGRAM is run with ARGUMENTS; FILE (the output, say) is removed before each run,
  or emptied where it is a folder (a split's tiles).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def main():
    if "--" not in sys.argv:
        sys.exit(__doc__)
    split = sys.argv.index("--")
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--remove")
    parser.add_argument("programs", nargs="+")
    options = parser.parse_args(sys.argv[1:split])
    arguments = sys.argv[split + 1:]
    times = {program: [] for program in options.programs}
    for round_ in range(options.rounds):
        order = options.programs if round_ % 2 == 0 else options.programs[::-1]
        for program in order:
            if options.remove and os.path.isdir(options.remove):
                shutil.rmtree(options.remove)
                os.mkdir(options.remove)
            elif options.remove and os.path.exists(options.remove):
                os.remove(options.remove)
            start = time.perf_counter()
            subprocess.run([program, *arguments], stdout=subprocess.DEVNULL, check=True)
            times[program].append(time.perf_counter() - start)
    first = statistics.mean(times[options.programs[0]])
    for program, runs in times.items():
        mean = statistics.mean(runs)
        error = statistics.stdev(runs) / len(runs) ** 0.5
        print(f"{program}: median {statistics.median(runs) * 1000:.1f} ms, "
              f"mean {mean * 1000:.1f} ± {error * 1000:.2f} ms (standard error), "
              f"{first / mean:.3f}x the first")


if __name__ == "__main__":
    main()
