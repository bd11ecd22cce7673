#!/usr/bin/env python3
"""Makes a related genome from a FASTA file (plain or gzip), for tests and benchmarks.

usage: mutate_fasta.py IN OUT [--seed N] [--subst RATE] [--indel RATE] [--records N]
                              [--name PREFIX]
The records of IN are joined, each letter is substituted with probability RATE (transitions
twice as often as each transversion), short insertions and deletions (1-3 letters) start
with probability --indel per letter, and the result is cut into N records of about equal
length named PREFIX1 .. PREFIXN (default: one record per input record, names kept, when
--records is not given).
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vrimwf  # noqa: E402

TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}
TRANSVERSIONS = {"A": "CT", "G": "CT", "C": "AG", "T": "AG"}


def mutate(seq, rng, subst, indel):
    out = []
    for c in seq:
        u = c.upper()
        if indel and rng.random() < indel:
            n = rng.randint(1, 3)
            if rng.random() < 0.5:
                out.append("".join(rng.choice("ACGT") for _ in range(n)))
            else:
                continue  # deletion of this letter (runs follow from later draws)
        if u in TRANSITION and rng.random() < subst:
            r = TRANSITION[u] if rng.random() < 0.5 else rng.choice(TRANSVERSIONS[u])
            out.append(r if c.isupper() else r.lower())
        else:
            out.append(c)
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--subst", type=float, default=0.02)
    ap.add_argument("--indel", type=float, default=0.002)
    ap.add_argument("--records", type=int, default=0)
    ap.add_argument("--name", default="rec")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    records = [(h, "".join(l.strip() for l in lines)) for h, lines in vrimwf.fasta_records(a.input)]
    if a.records > 0:
        whole = mutate("".join(s for _, s in records), rng, a.subst, a.indel)
        step = -(-len(whole) // a.records)
        records = [(f">{a.name}{i + 1}\n", whole[i * step:(i + 1) * step]) for i in range(a.records)]
    else:
        records = [(h or f">{a.name}\n", mutate(s, rng, a.subst, a.indel)) for h, s in records]
    tmp = f"{a.output}.tmp.{os.getpid()}"
    with open(tmp, "w") as f:
        for h, s in records:
            f.write(h)
            for i in range(0, len(s), 60):
                f.write(s[i:i + 60] + "\n")
    os.replace(tmp, a.output)


if __name__ == "__main__":
    main()
