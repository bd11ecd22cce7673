#!/usr/bin/python3
"""Coverage of the first genome by long alignments.

    coverage.py A.fa ALIGNMENTS [--format auto|paf|maf|tab] [--min-len 1000] [--brief]

Reads alignments of a second genome against the genome in A.fa and prints the fraction of
A's letters covered by the union of the A-side intervals of the alignments whose A-side
length is at least --min-len letters.

Which side is A in each format:
  paf  the target (columns 6-9: name, length, 0-based start, end), as minimap2 A.fa B.fa and
       vrim --format paf write it;
  maf  the first 's' line of each block (LAST with lastdb built on A);
  tab  vrim's -d 2 blast-like table: columns 1 (query id, the first file), 7 and 8
       (q. start, q. end, 1-based inclusive; either order accepted).
ALIGNMENTS may be '-' for standard input. 'auto' looks at the first lines that are not
comments. Names of A's records are the first word of their FASTA header lines.
"""
import argparse
import sys


def fasta_lengths(path):
    lengths = {}
    name = None
    n = 0
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b">"):
                if name is not None:
                    lengths[name] = n
                name = line[1:].split(None, 1)[0].decode() if line[1:].strip() else ""
                n = 0
            else:
                n += len(line.rstrip(b"\r\n"))
    if name is not None:
        lengths[name] = n
    return lengths


def sniff(lines):
    for line in lines:
        if line.startswith("##maf") or line.startswith("a ") or line.startswith("a\t"):
            return "maf"
        if not line.strip() or line.startswith("#"):
            continue
        cols = line.rstrip("\n").split("\t")
        if len(cols) >= 12 and cols[4] in ("+", "-"):
            return "paf"
        if len(cols) >= 12:
            return "tab"
    return "tab"


def read_paf(lines):
    for line in lines:
        if not line.strip() or line.startswith("#"):
            continue
        c = line.split("\t", 9)
        yield c[5], int(c[7]), int(c[8])


def read_tab(lines):
    for line in lines:
        if not line.strip() or line.startswith("#"):
            continue
        c = line.split("\t", 9)
        a, b = int(c[6]), int(c[7])
        if a > b:
            a, b = b, a
        yield c[0], a - 1, b


def read_maf(lines):
    first = True
    for line in lines:
        if line.startswith("a"):
            first = True
        elif line.startswith("s") and first:
            first = False
            c = line.split()
            name, start, size, strand, src = c[1], int(c[2]), int(c[3]), c[4], int(c[5])
            if strand == "-":
                start = src - start - size
            yield name, start, start + size


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("fasta", help="the first genome (FASTA)")
    ap.add_argument("alignments", help="alignment file, or - for standard input")
    ap.add_argument("--format", default="auto", choices=["auto", "paf", "maf", "tab"])
    ap.add_argument("--min-len", type=int, default=1000,
                    help="least A-side length of an alignment counted (default 1000)")
    ap.add_argument("--brief", action="store_true", help="print the percentage alone")
    args = ap.parse_args()

    lengths = fasta_lengths(args.fasta)
    total = sum(lengths.values())
    stream = sys.stdin if args.alignments == "-" else open(args.alignments)
    head = []
    fmt = args.format
    if fmt == "auto":
        for line in stream:
            head.append(line)
            if len(head) >= 50:
                break
        fmt = sniff(head)

    def lines():
        yield from head
        yield from stream

    reader = {"paf": read_paf, "maf": read_maf, "tab": read_tab}[fmt]
    intervals = {}
    used = 0
    unknown = set()
    for name, start, end in reader(lines()):
        if end - start < args.min_len:
            continue
        if name not in lengths:
            unknown.add(name)
            continue
        intervals.setdefault(name, []).append((start, end))
        used += 1
    if unknown:
        print(f"coverage.py: {len(unknown)} names not in {args.fasta}, e.g. {sorted(unknown)[0]}"
              " (is the first genome on the side read?)", file=sys.stderr)

    covered = 0
    for name, ivs in intervals.items():
        ivs.sort()
        cur_s, cur_e = ivs[0]
        for s, e in ivs[1:]:
            if s > cur_e:
                covered += cur_e - cur_s
                cur_s, cur_e = s, e
            elif e > cur_e:
                cur_e = e
        covered += min(cur_e, lengths[name]) - cur_s
    pct = 100.0 * covered / total if total else 0.0
    if args.brief:
        print(f"{pct:.2f}")
    else:
        print(f"{pct:.2f}% of {total} letters covered ({covered} letters; {used} {fmt} "
              f"alignments of >= {args.min_len} letters on the first genome)")


if __name__ == "__main__":
    main()
