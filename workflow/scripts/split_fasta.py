#!/usr/bin/env python3
"""Splits a FASTA file (plain or gzip) by record into K contiguous groups balanced by letters.

usage: split_fasta.py FASTA K OUT_PREFIX
Writes OUT_PREFIX<g>.fa for g = 1 .. min(K, records), each record's text unchanged, through
temporary files renamed into place.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vrimwf  # noqa: E402


def main():
    fasta, k, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    records = list(vrimwf.fasta_records(fasta))
    if not records:
        sys.exit(f"split_fasta: {fasta} holds no record")
    starts = vrimwf.balanced_groups([vrimwf.letters(l) for _, l in records], k)
    bounds = starts + [len(records)]
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    for g in range(len(starts)):
        final = f"{prefix}{g + 1}.fa"
        tmp = f"{final}.tmp.{os.getpid()}"
        with open(tmp, "w", encoding="latin-1", newline="") as out:
            for header, lines in records[bounds[g]:bounds[g + 1]]:
                if header is not None:
                    out.write(header if header.endswith("\n") else header + "\n")
                for line in lines:
                    out.write(line)
                if lines and not lines[-1].endswith("\n"):
                    out.write("\n")
        os.replace(tmp, final)


if __name__ == "__main__":
    main()
