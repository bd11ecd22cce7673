#!/usr/bin/env python3
"""Compares a merged windowed result with one run of the pair (-d 2 tables).

usage: window_compare.py SINGLE MERGED V [MIN_SHARE]
Prints how many of the single run's alignments shorter than V on the second sequence the
merged file holds with the same line (names, figures, coordinates), and how many of all; exits
1 when the share of the short ones is below MIN_SHARE (default 1.0).
"""
import sys


def rows(path):
    with open(path, encoding="latin-1") as f:
        return [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]


def main():
    single, merged, v = rows(sys.argv[1]), set(rows(sys.argv[2])), int(sys.argv[3])
    need = float(sys.argv[4]) if len(sys.argv) > 4 else 1.0
    short = [r for r in single
             if abs(int(r.split("\t")[9]) - int(r.split("\t")[8])) + 1 < v]
    found_short = sum(r in merged for r in short)
    found = sum(r in merged for r in single)
    share = found_short / len(short) if short else 1.0
    print(f"short alignments (< {v} on the second sequence): {found_short} of {len(short)} "
          f"found as in one run; all: {found} of {len(single)}")
    return 0 if share >= need else 1


if __name__ == "__main__":
    sys.exit(main())
