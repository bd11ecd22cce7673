#!/usr/bin/python3
"""How many long alignments of one run another run finds again.

    long_match.py REFERENCE OTHER [--min-len 1000] [--tolerance 0.01]

Both files are vrim -d 2 tables. For every alignment of REFERENCE at least --min-len
columns long, OTHER must hold one on the same pair of sequences and strand whose four ends
(q. start, q. end, s. start, s. end) each lie within --tolerance times the reference's
length of the reference's. Prints the reference's count of long alignments, how many OTHER
finds so, and OTHER's own count of long alignments.
"""
import argparse
import bisect


def read(path, min_len):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            c = line.rstrip("\n").split("\t")
            if int(c[3]) < min_len:
                continue
            q0, q1, s0, s1 = (int(x) for x in c[6:10])
            rows.append((c[0], c[1], s1 >= s0, q0, q1, s0, s1, int(c[3])))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("reference")
    ap.add_argument("other")
    ap.add_argument("--min-len", type=int, default=1000)
    ap.add_argument("--tolerance", type=float, default=0.01)
    args = ap.parse_args()
    ref = read(args.reference, args.min_len)
    # the other run's alignments of any length, by q. start
    other = sorted(read(args.other, 0), key=lambda r: r[3])
    starts = [r[3] for r in other]
    found = 0
    for name1, name2, forward, q0, q1, s0, s1, length in ref:
        slack = args.tolerance * length
        lo = bisect.bisect_left(starts, q0 - slack)
        hi = bisect.bisect_right(starts, q0 + slack)
        for r in other[lo:hi]:
            if (r[0], r[1], r[2]) != (name1, name2, forward):
                continue
            if all(abs(a - b) <= slack for a, b in zip(r[3:7], (q0, q1, s0, s1))):
                found += 1
                break
    own = sum(1 for r in other if r[7] >= args.min_len)
    covered = 100.0 * letters(ref, [r for r in other if r[7] >= args.min_len]) / max(
        1, letters(ref, ref))
    print("reference=%d found=%d (%.1f%%) other=%d covered=%.2f%%" %
          (len(ref), found, 100.0 * found / max(1, len(ref)), own, covered))


def letters(ref, cover):
    """First-file letters of ref's alignments that lie in cover's, per first-file name."""
    def union(rows):
        out = {}
        for r in rows:
            out.setdefault(r[0], []).append((min(r[3], r[4]), max(r[3], r[4]) + 1))
        for name, spans in out.items():
            spans.sort()
            merged = []
            for a, b in spans:
                if merged and a <= merged[-1][1]:
                    merged[-1][1] = max(merged[-1][1], b)
                else:
                    merged.append([a, b])
            out[name] = merged
        return out
    a, b = union(ref), union(cover)
    total = 0
    for name, spans in a.items():
        other = b.get(name, [])
        for x0, x1 in spans:
            for y0, y1 in other:
                total += max(0, min(x1, y1) - max(x0, y0))
    return total


if __name__ == "__main__":
    main()
