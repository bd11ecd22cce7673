#!/usr/bin/python3
"""Inputs of the planted-homology benchmark.

    make_planted.py DIR [--seed N] [--bins 90,85,80,75,70,65] [--transitions 0.3333]
                        [--indels 0.2]

Writes DIR/A.fa and DIR/B.fa, two random sequences of 400,000 letters (GC 50%), and
DIR/truth.tsv, the pairs of 400 letters planted in them: 20 at each identity of --bins
(by default 120 pairs, 20 at each of 90, 85, 80, 75, 70 and 65%). Each pair is a random 400-letter piece written at a random place of A
and a mutated copy of it written at a random place of B, on B's forward strand or (every
second pair of a bin) as its reverse complement. No two pieces of one sequence overlap.

Mutation of a copy at identity p: exactly 100 - p percent of the piece's letters are
changed; of those, a share --indels (default 0.2) become indels (half deletions of the
letter, half a substitution followed by an insertion of 1 or 2 random letters), the others
substitutions. A share --transitions of the substitutions are transitions (A<->G, C<->T),
the rest the two transversions alike; the default 1/3 makes every other letter equally
likely, so no seed design profits from a transition bias (genomes have about 2/3).

truth.tsv columns: pair, identity, A start, A end, B start, B end, strand (0-based, end
excluded, B's coordinates on its forward strand).
"""
import argparse
import os
import random

LENGTH = 400_000
PIECE = 400
PER_BIN = 20
TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}
TRANSVERSIONS = {"A": "CT", "G": "CT", "C": "AG", "T": "AG"}
COMPLEMENT = str.maketrans("ACGT", "TGCA")


def write_fasta(path, name, seq):
    with open(path, "w") as f:
        f.write(">" + name + "\n")
        for i in range(0, len(seq), 70):
            f.write(seq[i:i + 70] + "\n")


def substitute(rng, c, transitions):
    return TRANSITION[c] if rng.random() < transitions else rng.choice(TRANSVERSIONS[c])


def mutate(rng, piece, identity, transitions, indels):
    """The copy keeps exactly identity% of the piece's letters; each other letter is
    deleted, or substituted with 1 or 2 random letters inserted after it, or substituted."""
    changed = set(rng.sample(range(len(piece)), round(len(piece) * (100 - identity) / 100)))
    out = []
    for i, c in enumerate(piece):
        if i not in changed:
            out.append(c)
            continue
        r = rng.random()
        if r < indels / 2:
            continue
        out.append(substitute(rng, c, transitions))
        if r < indels:
            out.append("".join(rng.choice("ACGT") for _ in range(rng.randint(1, 2))))
    return "".join(out)


def places(rng, count, room):
    """count starts of pieces of at most room letters, none overlapping: one per slot."""
    slot = LENGTH // count
    starts = [i * slot + rng.randrange(slot - room) for i in range(count)]
    rng.shuffle(starts)
    return starts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--bins", default="90,85,80,75,70,65")
    ap.add_argument("--transitions", type=float, default=1 / 3)
    ap.add_argument("--indels", type=float, default=0.2)
    args = ap.parse_args()
    bins = [int(b) for b in args.bins.split(",")]
    out = args.dir
    rng = random.Random(args.seed)
    os.makedirs(out, exist_ok=True)
    a = [rng.choice("ACGT") for _ in range(LENGTH)]
    b = [rng.choice("ACGT") for _ in range(LENGTH)]
    count = len(bins) * PER_BIN
    a_starts = places(rng, count, PIECE)
    b_starts = places(rng, count, 2 * PIECE)
    rows = []
    for k in range(count):
        identity = bins[k // PER_BIN]
        piece = "".join(rng.choice("ACGT") for _ in range(PIECE))
        copy = mutate(rng, piece, identity, args.transitions, args.indels)
        strand = "+" if k % 2 == 0 else "-"
        if strand == "-":
            copy = copy.translate(COMPLEMENT)[::-1]
        sa, sb = a_starts[k], b_starts[k]
        a[sa:sa + PIECE] = piece
        b[sb:sb + len(copy)] = copy
        rows.append((k, identity, sa, sa + PIECE, sb, sb + len(copy), strand))
    write_fasta(os.path.join(out, "A.fa"), "A", "".join(a))
    write_fasta(os.path.join(out, "B.fa"), "B", "".join(b))
    with open(os.path.join(out, "truth.tsv"), "w") as f:
        f.write("#pair\tidentity\ta_start\ta_end\tb_start\tb_end\tstrand\n")
        for r in rows:
            f.write("\t".join(str(x) for x in r) + "\n")


if __name__ == "__main__":
    main()
