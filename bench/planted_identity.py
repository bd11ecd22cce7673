#!/usr/bin/python3
"""The identity of the planted pairs as an aligner sees it, per identity bin.

    planted_identity.py DIR

DIR as bench/make_planted.py writes it (A.fa, B.fa, truth.tsv). Each planted pair is aligned
end to end (Biopython's global aligner, match 2, mismatch -3, gap open -5, extend -2, the
copy on the reverse strand turned back first); identity = identical columns / columns.
Prints the sequences' lengths, the pairs' count, piece lengths and strands, then per bin
the mean, least and greatest identity.
"""
import collections
import sys

from Bio import Align
from Bio.Seq import Seq


def fasta(path):
    with open(path) as f:
        return "".join(line.strip() for line in f if not line.startswith(">"))


def main():
    d = sys.argv[1]
    a, b = fasta(d + "/A.fa"), fasta(d + "/B.fa")
    aligner = Align.PairwiseAligner()
    aligner.mode = "global"
    aligner.match_score, aligner.mismatch_score = 2, -3
    aligner.open_gap_score, aligner.extend_gap_score = -5, -2
    by_bin = collections.defaultdict(list)
    strands = collections.Counter()
    lengths = set()
    with open(d + "/truth.tsv") as f:
        for line in f:
            if line.startswith("#"):
                continue
            _, identity, a0, a1, b0, b1, strand = line.split()
            a0, a1, b0, b1 = int(a0), int(a1), int(b0), int(b1)
            piece, copy = a[a0:a1], b[b0:b1]
            lengths.add(a1 - a0)
            strands[strand] += 1
            if strand == "-":
                copy = str(Seq(copy).reverse_complement())
            rows = aligner.align(piece, copy)[0]
            same = sum(1 for x, y in zip(rows[0], rows[1]) if x == y and x != "-")
            by_bin[int(identity)].append(100.0 * same / len(rows[0]))
    print("A %d B %d pairs %d piece lengths %s strands %s" %
          (len(a), len(b), sum(len(v) for v in by_bin.values()), sorted(lengths), dict(strands)))
    for k in sorted(by_bin, reverse=True):
        v = by_bin[k]
        print("%d%%: %d pairs, aligned identity %.1f%% (%.1f-%.1f)" %
              (k, len(v), sum(v) / len(v), min(v), max(v)))


if __name__ == "__main__":
    main()
