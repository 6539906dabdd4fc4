#!/usr/bin/env python3
"""Adds up an insn_count profile by function: profile.py PROGRAM PROFILE [N]."""
import bisect, subprocess, sys

program, profile = sys.argv[1], sys.argv[2]
top = int(sys.argv[3]) if len(sys.argv) > 3 else 25
symbols = []
for line in subprocess.run(["arm-linux-gnueabi-nm", "-C", "-n", program],
                           capture_output=True, text=True).stdout.splitlines():
    parts = line.split(" ", 2)
    if len(parts) == 3 and parts[1] in "tTwW":
        symbols.append((int(parts[0], 16), parts[2]))
starts = [s[0] for s in symbols]
totals = {}
for line in open(profile):
    address, runs, insns = line.split()
    i = bisect.bisect_right(starts, int(address, 16)) - 1
    name = symbols[i][1] if i >= 0 else "?"
    totals[name] = totals.get(name, 0) + int(runs) * int(insns)
whole = sum(totals.values())
for name, n in sorted(totals.items(), key=lambda t: -t[1])[:top]:
    print(f"{n:14d} {100.0 * n / whole:5.1f}%  {name[:110]}")
