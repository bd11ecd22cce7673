#!/usr/bin/env python3
"""Splits a FASTA file (plain or gzip) by record into K contiguous groups balanced by letters.

usage: split_fasta.py FASTA K OUT_DIR
Writes OUT_DIR/part<g>.fa for g = 1 .. min(K, records), each record's text unchanged, into a
temporary folder renamed to OUT_DIR at the end (a failed split leaves no OUT_DIR).
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vrimwf  # noqa: E402


def main():
    fasta, k, out_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3].rstrip("/")
    records = list(vrimwf.fasta_records(fasta))
    if not records:
        sys.exit(f"split_fasta: {fasta} holds no record")
    starts = vrimwf.balanced_groups([vrimwf.letters(l) for _, l in records], k)
    bounds = starts + [len(records)]
    tmp_dir = f"{out_dir}.tmp.{os.getpid()}"
    os.makedirs(tmp_dir)
    try:
        for g in range(len(starts)):
            with open(os.path.join(tmp_dir, f"part{g + 1}.fa"), "w", encoding="latin-1",
                      newline="") as out:
                for header, lines in records[bounds[g]:bounds[g + 1]]:
                    if header is not None:
                        out.write(header if header.endswith("\n") else header + "\n")
                    for line in lines:
                        out.write(line)
                    if lines and not lines[-1].endswith("\n"):
                        out.write("\n")
        os.replace(tmp_dir, out_dir)
    finally:
        shutil.rmtree(tmp_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
