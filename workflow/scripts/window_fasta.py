#!/usr/bin/env python3
"""Cuts the records of a FASTA file into overlapping windows, one file per window.

usage: window_fasta.py IN W V OUTDIR

Window k of a record of n letters covers [s, min(s + W, n)) for s = 0, t, 2 t, ... up to the
first window that reaches the record's end, t being W - V rounded down to a multiple of
65536 when it is at least that (so that a window's scan flushes its chains where the whole
record's scan does; the overlap O = W - t is then V or a little more). OUTDIR/win<k>.fa holds it, named
"vrimwin<k>@@" + the record's header line, so that a result names the window, and the text
vrim derives from the header (whole line or first word) follows the "@@". OUTDIR/windows.tsv
lists, per window: k, the record's index, the window's offset and length, and the range of
alignment midpoints it owns on the record: [offset + O/2, end - O/2), from the record's start
for its first window and to its end for its last, so that the owned ranges of a record's
windows tile it and an alignment shorter than O with its midpoint in a window's own range
lies wholly inside that window.
"""
import os
import sys

import vrimwf


def main():
    src, w, v, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    if not 0 <= v < w:
        sys.exit(f"window_fasta: the overlap {v} must be at least 0 and smaller than the window {w}")
    os.makedirs(out, exist_ok=True)
    rows = []
    k = 0
    overlap = w - vrimwf.window_step(w, v)
    half = overlap // 2  # a window gives its neighbours the rest: the own ranges tile
    for index, (header, lines) in enumerate(vrimwf.fasta_records(src)):
        if header is None:
            continue
        name = header[1:].rstrip("\r\n")
        seq = "".join(l.strip() for l in lines)
        n = len(seq)
        for start in vrimwf.window_starts(n, w, v):
            end = min(start + w, n)
            own_begin = 0 if start == 0 else start + half
            own_end = n if end == n else end - (overlap - half)
            k += 1
            with vrimwf.atomic_text(os.path.join(out, f"win{k}.fa")) as f:
                f.write(f">vrimwin{k}@@{name}\n")
                piece = seq[start:end]
                for i in range(0, len(piece), 80):
                    f.write(piece[i:i + 80] + "\n")
            rows.append((k, index, start, end - start, own_begin, own_end))
    with vrimwf.atomic_text(os.path.join(out, "windows.tsv")) as f:
        f.write("window\trecord\toffset\tlength\town_begin\town_end\n")
        for r in rows:
            f.write("\t".join(str(x) for x in r) + "\n")


if __name__ == "__main__":
    main()
