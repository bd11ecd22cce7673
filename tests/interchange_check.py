#!/usr/bin/python3
"""Reads vrim's interchange formats back with the consumers users have and checks them
against the FASTA files and against vrim's own -d 2 table.

  interchange_check.py VRIM FIRST.fa SECOND.fa [vrim options...]

blast6: Biopython's "blast-tab" parser reads every line; its 12 fields equal -d 2's (names by
first word, identity, E-value and bit score as numbers). bed6: bedtools intersect -s and
merge -s give intervals, getfasta finds every one. paf: matches and block length recomputed
from the CIGAR and the FASTA. maf: Biopython AlignIO reads every block; each row without its
gaps is the FASTA slice it names, on its strand. sam: samtools view, sort, index and calmd
read it (calmd finds the NM written), one record per alignment, one primary per query, each
CIGAR (=, X, I, D and clips) re-walked against the FASTA. blast6 with named fields: the
standard part equals plain blast6, the others recomputed from the aligned letters. Filters:
--min-length, --min-identity and --best keep exactly the lines that qualify, in order (--best
by the score the E-value is computed from, -d 1's). Scores: MAF's score, PAF's and SAM's AS
are the score of the columns written, recomputed with the run's matrix from its report, and
blast6's gap openings the gap runs of those columns.
"""
import io
import re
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


def records_by_word(path):
    return [(r.id, str(r.seq)) for r in SeqIO.parse(path, "fasta")]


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
    # gap openings (field 6) are those of the columns written, checked below
    if new[3:5] + new[6:10] != old[3:5] + old[6:10]:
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


# scores -------------------------------------------------------------------------------
def run_matrix():
    """The run's substitution matrix (ACGT) and gap costs, from its parameter report."""
    r = subprocess.run([VRIM, FIRST, SECOND, *EXTRA, "-d", "0"], capture_output=True, text=True)
    lines = r.stderr.splitlines()
    at = next(i for i, l in enumerate(lines) if "substitution costs" in l)
    matrix = [[int(x) for x in lines[at + 1 + k].split(",")] for k in range(4)]
    gaps = next(l for l in lines if "gap costs (open,extend)" in l).split("=")[1]
    return matrix, [int(x) for x in gaps.split(",")]


def column_score(a, b, matrix, gap_open, gap_ext):
    """Score and gap runs of aligned rows; None when a letter is not A, C, G or T."""
    score, runs, last = 0, 0, None
    for x, y in zip(a.upper(), b.upper()):
        kind = "L" if y == "-" else ("R" if x == "-" else None)
        if kind:
            score += gap_ext if kind == last else gap_open
            runs += kind != last
        elif x in "ACGT" and y in "ACGT":
            score += matrix["ACGT".index(x)]["ACGT".index(y)]
        else:
            return None, None
        last = kind
    return score, runs


matrix, (gap_open, gap_ext) = run_matrix()
maf_scores = [int(l.split("score=")[1].split()[0]) for l in maf.splitlines() if l.startswith("a ")]
checked = 0
for blk, written in zip(blocks, maf_scores):
    got, _ = column_score(str(blk[0].seq), str(blk[1].seq), matrix, gap_open, gap_ext)
    if got is not None:
        checked += 1
        if got != written:
            fail("maf: score=%d written, %d for the columns" % (written, got))
paf_scores = [int(l.split("\tAS:i:")[1].split("\t")[0]) for l in paf]
sam_scores = [int(f[12][5:]) for f in
              (l.split("\t") for l in run("--format", "sam").splitlines() if not l.startswith("@"))]
if paf_scores != maf_scores or sam_scores != maf_scores:
    fail("scores: PAF's AS, SAM's AS and MAF's score differ")
for line in run("--format", "blast6 gapopen qseq sseq").splitlines():
    gapopen, qseq, sseq = line.split("\t")
    runs = sum(1 for k in range(len(qseq)) for row in (qseq, sseq)
               if row[k] == "-" and (k == 0 or row[k - 1] != "-"))
    if int(gapopen) != runs:
        fail("blast6: %s gap openings for %d gap runs" % (gapopen, runs))
print("scores: %d MAF scores recomputed from the columns; PAF, SAM and blast6 agree" % checked)

# sam ---------------------------------------------------------------------------------
def samtools(*args, data=None):
    r = subprocess.run(["samtools", *args], input=data, capture_output=True)
    if r.returncode != 0:
        fail("samtools %s: %s" % (args[0], r.stderr.decode()[-300:]))
    return r


sam = run("--format", "sam")
records = [l.split("\t") for l in sam.splitlines() if not l.startswith("@")]
sq = [l.split("\t") for l in sam.splitlines() if l.startswith("@SQ")]
if len(records) != len(d2) or not records:
    fail("sam: %d records for %d alignments" % (len(records), len(d2)))
if [(f[1][3:], int(f[2][3:])) for f in sq] != [(k, len(v)) for k, v in records_by_word(FIRST)]:
    fail("sam: @SQ lines are not the first file's records")
primaries = {}
for f in records:
    qname, flag, rname, pos, mapq, cigar, seq = f[0], int(f[1]), f[2], int(f[3]), f[4], f[5], f[9]
    tags = dict((t[:2], t[5:]) for t in f[11:])
    q, t = seq2[qname], seq1[rname]
    if not flag & 2048:
        primaries[qname] = primaries.get(qname, 0) + 1
    full = q if not flag & 16 else revcomp(q)
    ops = re.findall(r"(\d+)([SHI=XD])", cigar)
    if "".join(n + o for n, o in ops) != cigar or mapq != "255":
        fail("sam: CIGAR %s or MAPQ %s" % (cigar, mapq))
        continue
    lead = int(ops[0][0]) if ops[0][1] in "SH" else 0
    clips = {o for _, o in ops if o in "SH"}
    clip = "S" if not flag & 2048 else "H"
    if clips - {clip}:
        fail("sam: %s clips in a record of flag %d" % (clip, flag))
    i, j, edits = lead, pos - 1, 0
    for n_, op in ops:
        n_ = int(n_)
        if op in "=X":
            for a, b in zip(full[i:i + n_], t[j:j + n_]):
                if (same_letters(a, b) and a.upper() != "N") != (op == "="):
                    fail("sam: %s column %s/%s at %s:%d" % (op, a, b, rname, j))
                    break
            i, j = i + n_, j + n_
        elif op == "I":
            i += n_
        elif op == "D":
            j += n_
        if op in "XID":
            edits += n_
    clipped = sum(int(n_) for n_, o in ops if o in "SH")
    if i + (clipped - lead) != len(q) or int(tags["NM"]) != edits:
        fail("sam: CIGAR %s covers %d of %d query letters, NM %s for %d" % (
            cigar[:60], i + clipped - lead, len(q), tags["NM"], edits))
    want = full if clip == "S" else full[lead:i]
    if not same_letters(seq, want):
        fail("sam: SEQ of %s is not the query's letters" % qname)
if any(n != 1 for n in primaries.values()) or set(primaries) != {f[0] for f in records}:
    fail("sam: primary records per query %s" % primaries)
with tempfile.TemporaryDirectory() as tmp:
    bam = os.path.join(tmp, "a.bam")
    fa = os.path.join(tmp, "ref.fa")
    open(fa, "w").write("".join(">%s\n%s\n" % (k, v) for k, v in records_by_word(FIRST)))
    samtools("sort", "-o", bam, "-", data=sam.encode())
    samtools("index", bam)
    n = int(samtools("view", "-c", bam).stdout)
    regions = samtools("view", bam, sq[0][1][3:]).stdout.count(b"\n")
    md = samtools("calmd", bam, fa)
    if n != len(records) or regions != sum(f[2] == sq[0][1][3:] for f in records):
        fail("sam: samtools counts %d records (%d in region), %d written" % (n, regions, len(records)))
    if b"different NM" in md.stderr or md.stdout.count(b"\tMD:Z:") != len(records):
        fail("sam: calmd: %s" % md.stderr.decode()[-300:])
print("sam: %d records; samtools sort, index, view and calmd agree" % len(records))

# blast6 with named fields ------------------------------------------------------------
FIELDS = "std qlen slen qcovhsp scovhsp nident positive gaps qseq sseq sstrand"
named = [l.split("\t") for l in run("--format", "blast6 " + FIELDS).splitlines()]
plain = [l.split("\t") for l in b6.splitlines()]
for new, old in zip(named, plain):
    qlen, slen, qcov, scov, nident, positive, gaps, qseq, sseq, sstrand = new[12:]
    q, s_ = seq1[new[0]], seq2[new[1]]
    qs, qe, ss, se = map(int, new[6:10])
    minus = sstrand == "minus"
    s_slice = revcomp(s_[se - 1:ss]) if minus else s_[ss - 1:se]
    ident = sum(same_letters(a, b) for a, b in zip(qseq, sseq) if a != "-" and b != "-")
    cov = lambda a, n: 100 if a >= n else min(99, int(100.0 * a / n + 0.5))
    if (new[:12] != old or int(qlen) != len(q) or int(slen) != len(s_)
            or not same_letters(qseq.replace("-", ""), q[qs - 1:qe])
            or not same_letters(sseq.replace("-", ""), s_slice) or len(qseq) != int(new[3])
            or int(nident) != ident or positive != nident
            or int(gaps) != qseq.count("-") + sseq.count("-")
            or int(qcov) != cov(qe - qs + 1, len(q)) or int(scov) != cov(abs(se - ss) + 1, len(s_))
            or minus != (ss > se)):
        fail("blast6 fields: %r" % new[:19])
        break
if len(named) != len(plain):
    fail("blast6 fields: %d lines for %d" % (len(named), len(plain)))
print("blast6 fields: %d lines, every field recomputed" % len(named))

# filters -----------------------------------------------------------------------------
lengths = sorted(int(f[3]) for f in plain)
idents = sorted(float(f[2]) for f in plain)
min_len = lengths[len(lengths) // 2]
min_id = idents[len(idents) // 2]
got = run("--format", "blast6", "--min-length", str(min_len), "--min-identity", str(min_id))
want = [l for l, f in zip(b6.splitlines(), plain) if int(f[3]) >= min_len and float(f[2]) >= min_id]
if got.splitlines() != want:
    fail("filters: --min-length %d --min-identity %g keep %d lines, %d qualify" % (
        min_len, min_id, len(got.splitlines()), len(want)))
def d1_scores(*args):
    """(second-file name, score) of each alignment of the -d 1 text, in order."""
    out, name = [], None
    for line in run("-d", "1", *args).splitlines():
        m = re.match(r'^\* ".*" \(\d+ bp\) / "(.*)" \(\d+ bp\)$', line)
        if m:
            name = m.group(1)
        m = re.match(r"^\* score = (-?\d+) :", line)
        if m:
            out.append((name, int(m.group(1))))
    return out


every = d1_scores()
for best in (1, 2):
    kept = d1_scores("--best", str(best))
    top, got_scores = {}, {}
    for name, score in every:
        top.setdefault(name, []).append(score)
    top = {k: sorted(v, reverse=True)[:best] for k, v in top.items()}
    for name, score in kept:
        got_scores.setdefault(name, []).append(score)
    walk = iter(every)
    in_order = all(any(x == y for y in walk) for x in kept)  # a subsequence of every
    if {k: sorted(v, reverse=True) for k, v in got_scores.items()} != top or not in_order:
        fail("filters: --best %d keeps scores %s, the best are %s" % (best, got_scores, top))
print("filters: --min-length %d --min-identity %g keep %d of %d lines; --best keeps the top scores"
      % (min_len, min_id, len(want), len(plain)))

sys.exit(1 if fails else 0)
