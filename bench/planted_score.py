#!/usr/bin/python3
"""Score alignments against the pairs planted by make_planted.py.

    planted_score.py TRUTH FORMAT ALIGNMENTS [--evalue 0.01]

FORMAT says which side is which and where the E-value is:
  tab      vrim -d 2 and blastn -outfmt 6 with A as query (the first file) and B as
           subject: columns 7-10 (1-based, inclusive; a decreasing B side is the reverse
           strand), E-value in column 11;
  blasttab lastal -f BlastTab with the database built on A: B is the query (columns 7-8),
           A the subject (9-10), E-value in column 11;
  lastz    lastz --format=general:zstart1,end1,strand2,zstart2+,end2+ (0-based, end
           excluded, both on the forward strand); lastz gives no E-value, so every
           alignment it writes (its own score threshold) counts.

An alignment is kept when its E-value is at most --evalue. A planted pair is found when one
kept alignment on its strand covers at least half of it on both sides; a kept alignment
that overlaps both sides of no planted pair is false. Prints one line: found per identity
bin, found in all, false, kept alignments.
"""
import argparse
import bisect


def read_truth(path):
    pairs = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            k, ident, a0, a1, b0, b1, strand = line.split()
            pairs.append((int(ident), int(a0), int(a1), int(b0), int(b1), strand))
    return pairs


def span(x, y):
    """0-based, end-excluded interval of 1-based inclusive ends in either order."""
    return min(x, y) - 1, max(x, y)


def read_alignments(path, fmt, max_e):
    """(a0, a1, b0, b1, strand) of each kept alignment."""
    out = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            c = line.rstrip("\n").split("\t")
            if fmt == "lastz":
                a0, a1, strand, b0, b1 = int(c[0]), int(c[1]), c[2], int(c[3]), int(c[4])
                out.append((a0, a1, b0, b1, strand))
                continue
            if float(c[10]) > max_e:
                continue
            q0, q1, s0, s1 = (int(x) for x in c[6:10])
            strand = "+" if (q1 - q0) * (s1 - s0) >= 0 else "-"
            if fmt == "blasttab":
                q0, q1, s0, s1 = s0, s1, q0, q1
            a0, a1 = span(q0, q1)
            b0, b1 = span(s0, s1)
            out.append((a0, a1, b0, b1, strand))
    return out


def overlap(x0, x1, y0, y1):
    return max(0, min(x1, y1) - max(x0, y0))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("truth")
    ap.add_argument("format", choices=("tab", "blasttab", "lastz"))
    ap.add_argument("alignments")
    ap.add_argument("--evalue", type=float, default=0.01)
    args = ap.parse_args()
    pairs = read_truth(args.truth)
    alignments = read_alignments(args.alignments, args.format, args.evalue)
    by_a = sorted(range(len(pairs)), key=lambda i: pairs[i][1])
    a_starts = [pairs[i][1] for i in by_a]
    found = [False] * len(pairs)
    false = 0
    for a0, a1, b0, b1, strand in alignments:
        touched = False
        # the pieces of A are shorter than 3333 letters apart: look from one piece before
        lo = max(0, bisect.bisect_left(a_starts, a0) - 1)
        for j in range(lo, len(by_a)):
            i = by_a[j]
            _, p0, p1, q0, q1, s = pairs[i]
            if p0 >= a1:
                break
            oa, ob = overlap(a0, a1, p0, p1), overlap(b0, b1, q0, q1)
            if oa > 0 and ob > 0:
                touched = True
                if s == strand and 2 * oa >= p1 - p0 and 2 * ob >= q1 - q0:
                    found[i] = True
        if not touched:
            false += 1
    bins = sorted({p[0] for p in pairs}, reverse=True)
    per_bin = [sum(1 for i, p in enumerate(pairs) if p[0] == b and found[i]) for b in bins]
    print(" ".join("%d:%d" % (b, n) for b, n in zip(bins, per_bin)),
          "found=%d false=%d kept=%d" % (sum(found), false, len(alignments)))


if __name__ == "__main__":
    main()
