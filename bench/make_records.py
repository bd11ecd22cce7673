#!/usr/bin/python3
"""Inputs of the many-records benchmark.

  make_records.py synth N LEN OUT [SEED [FAMILY]]
                                           N records of LEN letters: families of FAMILY
                                           (default 8) records that descend from one random
                                           ancestor (5% substitutions, 1% indels each), so
                                           that the self comparison finds real alignments as
                                           well as the random seed hits of unrelated records;
                                           FAMILY 1: unrelated random records.
  make_records.py cut IN N OUT [SEED]      the first record of IN cut into N contigs at
                                           random points (every contig at least 200 letters).
  make_records.py pair LEN A B [SEED]      a random genome of LEN letters (A) and a copy with
                                           2% substitutions and 0.2% indels (B), a stand-in
                                           for two strains of one bacterium.
  make_records.py geneset IN N LEN OUT [SEED]
                                           N records of LEN letters cut from the records of
                                           IN the way a set of gene upstream regions is:
                                           a fifth of the windows repeated 2 to 10 times
                                           (alternative transcripts), a fifth of those
                                           shifted by up to LEN / 2 (overlapping), a third of
                                           all records reverse-complemented.
  make_records.py reads IN N LEN OUT [SEED]
                                           N reads of LEN letters from random places and
                                           strands of IN's records, 1% substitutions.
"""
import random
import sys


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">" + name + "\n")
            for i in range(0, len(seq), 70):
                f.write(seq[i:i + 70] + "\n")


def mutate(rng, seq, sub, indel):
    out = []
    for c in seq:
        r = rng.random()
        if r < indel / 2:
            continue
        if r < indel:
            out.append(rng.choice("ACGT"))
        out.append(rng.choice("ACGT") if rng.random() < sub else c)
    return "".join(out)


def synth(n, length, out, seed, family=8):
    rng = random.Random(seed)
    records = []
    while len(records) < n:
        ancestor = "".join(rng.choice("ACGT") for _ in range(length))
        for _ in range(min(family, n - len(records))):
            seq = mutate(rng, ancestor, 0.05, 0.01)[:length]
            records.append(("rec%05d" % len(records), seq))
    write_fasta(out, records)


def cut(src, n, out, seed):
    rng = random.Random(seed)
    seq = []
    with open(src) as f:
        header = f.readline()
        for line in f:
            if line.startswith(">"):
                break
            seq.append(line.strip())
    seq = "".join(seq)
    points = set()
    while len(points) < n - 1:
        p = rng.randrange(200, len(seq) - 200)
        if all(abs(p - q) >= 200 for q in points):
            points.add(p)
    bounds = [0] + sorted(points) + [len(seq)]
    name = header[1:].split()[0]
    write_fasta(out, [("%s_contig%03d" % (name, i + 1), seq[bounds[i]:bounds[i + 1]])
                      for i in range(n)])


COMPLEMENT = str.maketrans("ACGTacgtNn", "TGCAtgcaNn")


def read_records(path):
    records, cur = [], []
    with open(path) as f:
        for line in f:
            if line.startswith(">"):
                if cur:
                    records.append("".join(cur))
                cur = []
            else:
                cur.append(line.strip())
    if cur:
        records.append("".join(cur))
    return records


def window(rng, genome, length):
    seq = rng.choice([g for g in genome if len(g) > length])
    start = rng.randrange(0, len(seq) - length)
    return seq, start


def geneset(src, n, length, out, seed):
    rng = random.Random(seed)
    genome = read_records(src)
    records = []
    while len(records) < n:
        seq, start = window(rng, genome, length)
        copies = rng.randint(2, 10) if rng.random() < 0.2 else 1
        for _ in range(min(copies, n - len(records))):
            s = start
            if copies > 1 and rng.random() < 0.2:
                s = min(max(0, s + rng.randint(-length // 2, length // 2)), len(seq) - length)
            w = seq[s:s + length]
            if rng.random() < 1 / 3:
                w = w.translate(COMPLEMENT)[::-1]
            records.append(("up%05d" % len(records), w))
    write_fasta(out, records)


def reads(src, n, length, out, seed):
    rng = random.Random(seed)
    genome = read_records(src)
    records = []
    for i in range(n):
        seq, start = window(rng, genome, length)
        w = mutate(rng, seq[start:start + length], 0.01, 0.0)
        if rng.random() < 0.5:
            w = w.translate(COMPLEMENT)[::-1]
        records.append(("read%05d" % i, w))
    write_fasta(out, records)


def pair(length, out_a, out_b, seed):
    rng = random.Random(seed)
    a = "".join(rng.choice("ACGT") for _ in range(length))
    write_fasta(out_a, [("strainA", a)])
    write_fasta(out_b, [("strainB", mutate(rng, a, 0.02, 0.002))])


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode in ("geneset", "reads"):
        make = geneset if mode == "geneset" else reads
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5],
             int(sys.argv[6]) if len(sys.argv) > 6 else 1)
        sys.exit(0)
    if mode == "synth":
        synth(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4],
              int(sys.argv[5]) if len(sys.argv) > 5 else 1,
              int(sys.argv[6]) if len(sys.argv) > 6 else 8)
    elif mode == "cut":
        cut(sys.argv[2], int(sys.argv[3]), sys.argv[4],
            int(sys.argv[5]) if len(sys.argv) > 5 else 1)
    elif mode == "pair":
        pair(int(sys.argv[2]), sys.argv[3], sys.argv[4],
             int(sys.argv[5]) if len(sys.argv) > 5 else 1)
    else:
        sys.exit(__doc__)
