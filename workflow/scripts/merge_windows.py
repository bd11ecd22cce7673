#!/usr/bin/env python3
"""Merges the window results of one pair (-d 2 tables) into one result file.

usage: merge_windows.py --windows windows.tsv --out FILE --log FILE RESULT...
RESULT files come in window order (win1, win2, ...). Each line's second-sequence name loses
its "vrimwin<k>@@" tag and its second-sequence positions move by the window's offset; a line
is kept by the window whose own range (windows.tsv) holds the midpoint of its alignment on
the second sequence, so an alignment that two overlapping windows both find is written once.
The header line appears once; the lines follow in window order, each window in the order of
its own run.
"""
import sys

import vrimwf


def read_windows(path):
    rows = {}
    with open(path) as f:
        next(f)
        for line in f:
            k, rec, off, length, own_b, own_e = (int(x) for x in line.split("\t"))
            rows[k] = (off, own_b, own_e)
    return rows


def main():
    opts, results = vrimwf.parse_script_args(sys.argv[1:])
    windows = read_windows(opts["windows"])
    if len(results) != len(windows):
        sys.exit(f"merge_windows: {len(results)} results for {len(windows)} windows")
    out_path = opts["out"]
    kept = dropped = 0
    header_written = False
    with vrimwf.atomic_text(out_path) as out:
        for k, path in enumerate(results, start=1):
            off, own_b, own_e = windows[k]
            tag = f"vrimwin{k}@@"
            with open(path, encoding="latin-1", newline="") as f:
                for line in f:
                    if line.startswith("#"):
                        if not header_written:
                            out.write(line)
                            header_written = True
                        continue
                    cols = line.rstrip("\n").split("\t")
                    if len(cols) < 12 or not cols[1].startswith(tag):
                        sys.exit(f"merge_windows: {path}: not a -d 2 line of window {k}: {line!r}")
                    s1, s2 = int(cols[8]) + off, int(cols[9]) + off
                    mid = (min(s1, s2) - 1 + max(s1, s2)) // 2
                    if not own_b <= mid < own_e:
                        dropped += 1
                        continue
                    cols[1] = cols[1][len(tag):]
                    cols[8], cols[9] = str(s1), str(s2)
                    out.write("\t".join(cols) + "\n")
                    kept += 1
    with open(opts["log"], "w") as log:
        log.write(f"windows: {len(windows)}\nkept: {kept}\nfound twice, dropped: {dropped}\n")


if __name__ == "__main__":
    main()
