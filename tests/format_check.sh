#!/usr/bin/env bash
# Loads vrim's PSL (-d 5) output in Biopython's SearchIO "blat-psl" parser and its BED (-d 4)
# output in bedtools, then the interchange formats (--format) in their consumers
# (interchange_check.py: Biopython, bedtools, samtools). Skips (exit 0, with a message) when a
# loader is missing.
# Usage: format_check.sh <vrim binary> <fixture folder>
set -u
bin=$(realpath "$1") data=$2
here=$(dirname "$(realpath "$0")")
py=/usr/bin/python3
if ! "$py" -c 'import Bio.SearchIO' 2>/dev/null || ! command -v bedtools >/dev/null ||
  ! command -v samtools >/dev/null; then
  echo "SKIP: Biopython (python3-biopython), bedtools or samtools not installed"
  exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$data" || exit 2
fail=0
"$bin" pseudocat.fa pseudopig.fa -d 5 >"$out/c.psl" 2>/dev/null || { echo "vrim -d 5 failed"; fail=1; }
"$bin" pseudopig.fa pseudocat.fa -S 2 -d 4 -r 0 >"$out/e.bed" 2>/dev/null || { echo "vrim -d 4 failed"; fail=1; }
"$bin" fmt_first.fa fmt_second.fa -d 5 >"$out/f.psl" 2>/dev/null || { echo "vrim -d 5 failed"; fail=1; }
"$bin" fmt_first.fa fmt_second.fa -d 4 >"$out/f.bed" 2>/dev/null || { echo "vrim -d 4 failed"; fail=1; }
# PSL: track lines are not part of the PSL body; every remaining line must parse, and the
# hit and HSP counts must match the lines written.
for psl in "$out/c.psl" "$out/f.psl"; do
  grep -v '^track ' "$psl" >"$psl.body"
  "$py" - "$psl.body" <<'PY' || fail=1
import sys
from Bio import SearchIO
path = sys.argv[1]
lines = [l for l in open(path) if l.strip()]
n = 0
for qres in SearchIO.parse(path, "blat-psl"):
    for hit in qres:
        for hsp in hit:
            n += 1
            assert hsp.query_start < hsp.query_end and hsp.hit_start < hsp.hit_end
            # one fragment per PSL block, each within the HSP's span on both sequences
            assert len(hsp.fragments) >= 1
            for f in hsp.fragments:
                assert hsp.query_start <= f.query_start <= f.query_end <= hsp.query_end
                assert hsp.hit_start <= f.hit_start <= f.hit_end <= hsp.hit_end
if n != len(lines) or n == 0:
    sys.exit("PSL %s: %d HSPs parsed for %d lines" % (path, n, len(lines)))
print("PSL %s: %d lines parsed" % (path, n))
PY
done
# BED: bedtools must read every interval (track and header lines are skipped by bedtools).
for bed in "$out/e.bed" "$out/f.bed"; do
  want=$(grep -cv '^track \|^#' "$bed")
  got=$(bedtools sort -i "$bed" 2>"$out/bt.err" | wc -l)
  if [ -s "$out/bt.err" ] || [ "$got" -ne "$want" ] || [ "$want" -eq 0 ]; then
    echo "BED $bed: bedtools read $got of $want intervals"; cat "$out/bt.err"; fail=1
  else
    echo "BED $bed: $got intervals read"
  fi
done
# Interchange formats on both strands, several chunks, a self comparison, soft-masked input.
while read -r first second opts; do
  echo "interchange: $first $second $opts"
  # shellcheck disable=SC2086
  "$py" "$here/interchange_check.py" "$bin" "$first" "$second" $opts || fail=1
done <<'CASES'
fmt_first.fa fmt_second.fa
pseudocat.fa pseudopig.fa
pseudopig.fa pseudocat.fa -r 1 -l
lambda_virus.fa lambda_virus.fa
chunks10.fa chunks11.fa
invrep.fa invrep.fa
pseudocat.fa pseudopig.fa --preset genome
pseudopig.fa pseudocat.fa --extend-xdrop 60 -r 1
lambda_virus.fa lambda_mut3.fa --extend-xdrop 100
chunks10.fa chunks11.fa --extend-xdrop 40
lambda_virus.fa lambda_virus.fa --extend-xdrop 100
CASES
# Names: with --names word a BED file keys sequences as FASTA indexes do, so bedtools getfasta
# finds every interval's sequence in the first file (headers with blanks, one with a leading
# blank). The first file is copied so that its index goes to the scratch folder.
for pair in "fmt_first.fa fmt_second.fa" "pseudocat.fa pseudopig.fa" "pseudopig.fa pseudocat.fa"; do
  set -- $pair
  cp "$1" "$out/first.fa"
  "$bin" "$1" "$2" -d 4 --names word 2>/dev/null | grep -v '^track \|^#' | cut -f 1-3 >"$out/w.bed" ||
    { echo "vrim -d 4 --names word failed"; fail=1; }
  want=$(wc -l <"$out/w.bed")
  got=$(bedtools getfasta -fi "$out/first.fa" -bed "$out/w.bed" 2>"$out/gf.err" | grep -c '^>')
  if [ "$got" -ne "$want" ] || [ "$want" -eq 0 ] || grep -qv 'index file' "$out/gf.err"; then
    echo "getfasta $1: $got of $want intervals found"; cat "$out/gf.err"; fail=1
  else
    echo "getfasta $1: all $got intervals found"
  fi
  rm -f "$out/first.fa.fai"
done
# A record with an empty header ('>' alone) gets a generated name: every MAF row still has its
# seven fields, and Biopython reads each block.
"$bin" fmt_first_noname.fa fmt_second.fa --format maf >"$out/noname.maf" 2>/dev/null ||
  { echo "vrim --format maf (empty name) failed"; fail=1; }
"$py" - "$out/noname.maf" <<'PY' || fail=1
import sys
from Bio import AlignIO
ids = [[r.id for r in b] for b in AlignIO.parse(sys.argv[1], "maf")]
if ids != [["unnamed_1", "target"], ["chunkB", "target"]]:
    sys.exit("maf with an empty name: blocks %r" % ids)
print("maf with an empty name: both blocks read by Biopython")
PY
exit $fail
