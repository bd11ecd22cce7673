#!/usr/bin/python3
"""Reads vrim's interchange formats back with the consumers users have and checks them
against the FASTA files and against vrim's own -d 2 table.

  interchange_check.py VRIM FIRST.fa SECOND.fa [vrim options...]

blast6: Biopython's "blast-tab" parser reads every line; its 12 fields equal -d 2's (names by
first word, identity, E-value and bit score as numbers). bed6: bedtools intersect -s and
merge -s give intervals, getfasta finds every one. paf: matches and block length recomputed
from the CIGAR and the FASTA. maf: Biopython AlignIO reads every block; each row without its
gaps is the FASTA slice it names, on its strand.
"""
import io
import os
import subprocess
import sys
import tempfile

import warnings

warnings.simplefilter("ignore")
from Bio import AlignIO, SearchIO, SeqIO
from Bio.Seq import Seq

VRIM, FIRST, SECOND = sys.argv[1:4]
EXTRA = sys.argv[4:]
fails = []


def run(*args):
    r = subprocess.run([VRIM, FIRST, SECOND, *EXTRA, *args], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("vrim %s failed: %s" % (" ".join(args), r.stderr[-400:]))
    return r.stdout


def fail(msg):
    fails.append(msg)
    print("FAIL:", msg)


def records(path):
    """Sequences by first word and by whole header (blanks as '_'), the two name styles."""
    out = {}
    for r in SeqIO.parse(path, "fasta"):
        out[r.id] = out[r.description.replace(" ", "_")] = str(r.seq)
    return out


seq1, seq2 = records(FIRST), records(SECOND)


def same_letters(a, b):
    return a.upper().replace("U", "T") == b.upper().replace("U", "T")


def revcomp(s):
    return str(Seq(s).reverse_complement())


# blast6 ------------------------------------------------------------------------------
b6 = run("--format", "blast6")
d2 = [l.split("\t") for l in run("-d", "2").splitlines() if not l.startswith("#")]
hsps = [h for q in SearchIO.parse(io.StringIO(b6), "blast-tab") for hit in q for h in hit]
lines = b6.splitlines()
if len(hsps) != len(lines) or len(lines) != len(d2) or not lines:
    fail("blast6: %d HSPs parsed, %d lines, %d -d 2 lines" % (len(hsps), len(lines), len(d2)))
for line, old in zip(lines, d2):
    new = line.split("\t")
    if len(new) != 12:
        fail("blast6: %d fields in %r" % (len(new), line))
        continue
    if new[0] not in seq1 or new[1] not in seq2:
        fail("blast6: names %s, %s not FASTA ids" % (new[0], new[1]))
    if new[3:10] != old[3:10]:
        fail("blast6: integer fields %s differ from -d 2's %s" % (new[3:10], old[3:10]))
    for k, tol in ((2, 0.006), (10, 0.051), (11, 0.051)):
        a, b = float(new[k]), float(old[k])
        # plus half a unit of the last decimal of a fixed-point form
        half = 0 if "e" in new[k] or "." not in new[k] else 0.5 * 10 ** -len(new[k].split(".")[1])
        if abs(a - b) > tol * max(abs(a), abs(b), 1e-300) + half:
            fail("blast6: field %d %s vs -d 2's %s" % (k + 1, new[k], old[k]))
print("blast6: %d lines read by Biopython blast-tab" % len(hsps))

# bed6 --------------------------------------------------------------------------------
with tempfile.TemporaryDirectory() as tmp:
    bed = os.path.join(tmp, "a.bed")
    text = run("--format", "bed6")
    open(bed, "w").write(text)
    n = len(text.splitlines())
    for fields in (l.split("\t") for l in text.splitlines()):
        if len(fields) != 6 or not 0 <= int(fields[4]) <= 1000 or fields[5] not in "+-":
            fail("bed6: bad line %r" % fields)
    def bt(*args):
        r = subprocess.run(["bedtools", *args], capture_output=True, text=True)
        err = "\n".join(l for l in r.stderr.splitlines() if "index file" not in l)
        if r.returncode != 0 or err:
            fail("bedtools %s: %s" % (args[0], r.stderr[-300:]))
        return r.stdout
    inter = bt("intersect", "-s", "-u", "-a", bed, "-b", bed)
    sorted_bed = os.path.join(tmp, "s.bed")
    open(sorted_bed, "w").write(bt("sort", "-i", bed))
    merged = bt("merge", "-s", "-i", sorted_bed)
    fa = os.path.join(tmp, "first.fa")
    # The first file under the names the BED lines use.
    names = sorted({l.split("\t")[0] for l in text.splitlines()})
    open(fa, "w").write("".join(">%s\n%s\n" % (k, seq1[k]) for k in names))
    got = bt("getfasta", "-s", "-fi", fa, "-bed", bed, "-tab")
    if len(inter.splitlines()) != n or not merged.strip() or len(got.splitlines()) != n or n == 0:
        fail("bed6: %d lines, intersect -s %d, merge -s %d, getfasta %d" % (
            n, len(inter.splitlines()), len(merged.splitlines()), len(got.splitlines())))
    print("bed6: %d intervals; intersect -s, merge -s and getfasta read them" % n)

# paf ---------------------------------------------------------------------------------
import re
paf = run("--format", "paf").splitlines()
for line in paf:
    f = line.split("\t")
    qname, qlen, qs, qe, strand, tname, tlen, ts, te, nmatch, alen, mapq = f[:12]
    tags = dict((t[:2], t[5:]) for t in f[12:])
    q, t = seq2[qname], seq1[tname]
    qs, qe, ts, te, nmatch, alen = map(int, (qs, qe, ts, te, nmatch, alen))
    if int(qlen) != len(q) or int(tlen) != len(t):
        fail("paf: lengths %s %s" % (qlen, tlen))
    qseq = q[qs:qe] if strand == "+" else revcomp(q[qs:qe])
    tseq = t[ts:te]
    i = j = matches = cols = 0
    for n_, op in re.findall(r"(\d+)([MID])", tags["cg"]):
        n_ = int(n_)
        cols += n_
        if op == "M":
            matches += sum(same_letters(a, b) for a, b in zip(qseq[i:i + n_], tseq[j:j + n_]))
            i += n_
            j += n_
        elif op == "I":
            i += n_
        else:
            j += n_
    if i != len(qseq) or j != len(tseq) or matches != nmatch or cols != alen:
        fail("paf: CIGAR gives %d/%d letters, %d matches, %d columns for %r" % (
            i, j, matches, cols, line[:120]))
print("paf: %d lines, matches and block lengths agree with the CIGAR" % len(paf))

# maf ---------------------------------------------------------------------------------
maf = run("--format", "maf")
blocks = list(AlignIO.parse(io.StringIO(maf), "maf"))
if len(blocks) != maf.count("\na score=") + maf.startswith("a score=") or not blocks:
    fail("maf: %d blocks parsed" % len(blocks))
for blk in blocks:
    for rec, src in zip(blk, (seq1, seq2)):
        a = rec.annotations
        s = src[rec.id]
        start, size = a["start"], a["size"]
        if a["srcSize"] != len(s):
            fail("maf: srcSize of %s" % rec.id)
        if a["strand"] in (1, "+"):
            want = s[start:start + size]
        else:
            want = revcomp(s[len(s) - start - size:len(s) - start])
        if not same_letters(str(rec.seq).replace("-", ""), want):
            fail("maf: row of %s at %d (%s) is not the FASTA slice" % (rec.id, start, a["strand"]))
print("maf: %d blocks read by Biopython AlignIO, rows equal the FASTA slices" % len(blocks))

sys.exit(1 if fails else 0)
