#!/usr/bin/env bash
# Many records both ways, side by side with LAST and blastn in one run:
#   - a gene set with duplicates (5,000 windows of 2 kb of the 10 Mb genome of make_genomes, a
#     fifth of them repeated 2-10 times, some shifted, a third reverse-complemented) against
#     itself;
#   - contigs (an E. coli-sized genome's copy, 2% diverged, cut into 156) against the genome,
#     in both orders;
#   - 10,000 reads of 150 bp of the genome against it, in both orders.
# Every vrim run is also made with --shared-index off where that takes minutes at most, and the
# results compared byte for byte. Each figure is the median of REPEAT runs (default 3).
#
#   bench/both_ways_bench.sh     (THREADS=N, default 8; REPEAT=N; VRIM_BENCH_DIR=DIR;
#                                 CASES="genes contigs reads", the default, or some of them)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
work=${VRIM_BENCH_DIR:-/tmp/vrim_both_ways}
threads=${THREADS:-8}
repeat=${REPEAT:-3}
py=/usr/bin/python3
mkdir -p "$work"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"${JOBS:-8}" --target vrim make_genomes >/dev/null
vrim=$root/build/vrim

[ -s "$work/g10.fa" ] || "$root/build/bench/make_genomes" --seed 1 10M "$work/g10.fa" \
  "$work/g10_other.fa" "$work/g10_truth.tsv" >/dev/null
[ -s "$work/genes.fa" ] || $py "$here/make_records.py" geneset "$work/g10.fa" 5000 2000 "$work/genes.fa" 1
[ -s "$work/genome.fa" ] || $py "$here/make_records.py" pair 5000000 "$work/genome.fa" "$work/other.fa" 5
[ -s "$work/contigs.fa" ] || $py "$here/make_records.py" cut "$work/other.fa" 156 "$work/contigs.fa" 6
[ -s "$work/reads.fa" ] || $py "$here/make_records.py" reads "$work/genome.fa" 10000 150 "$work/reads.fa" 7
# The one-read-at-a-time search scans the whole genome per read: its check takes 500 reads.
[ -s "$work/reads500.fa" ] || awk '/^>/ { n++ } n <= 500' "$work/reads.fa" >"$work/reads500.fa"

# run NAME CMD...: REPEAT runs, prints "NAME median-seconds peak-MB"; the output of the last
# run stays in NAME.out.
run() {
  local name=$1; shift
  local times=()
  local kb=0
  for ((i = 0; i < repeat; ++i)); do
    /usr/bin/time -f "%e %M" -o "$work/$name.tv" "$@" >"$work/$name.out" 2>"$work/$name.err"
    read -r sec k <"$work/$name.tv"
    times+=("$sec")
    ((k > kb)) && kb=$k
  done
  local median
  median=$(printf "%s\n" "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
  printf "%-28s %8.2f s %7d MB\n" "$name" "$median" "$((kb / 1024))"
}
same() {
  if cmp -s "$work/$1.out" "$work/$2.out"; then echo "  $1 = $2: identical results"; else
    echo "  $1 and $2: RESULTS DIFFER"; fi
}
# LAST: lastdb of the first file, lastal of the second against it (so the first file is
# indexed, as in vrim).
last() {
  local name=$1 first=$2 second=$3
  sh -c "lastdb -P$threads -c '$work/$name.db' '$first' && lastal -P$threads '$work/$name.db' '$second'"
}
blast() {
  local name=$1 first=$2 second=$3
  sh -c "makeblastdb -in '$first' -dbtype nucl -out '$work/$name.bdb' >/dev/null && blastn -task blastn -num_threads $threads -outfmt 6 -db '$work/$name.bdb' -query '$second'"
}
export -f last blast
export work threads

V=("$vrim" --threads "$threads" -d 2)
cases=" ${CASES:-genes contigs reads} "
if [[ $cases == *" genes "* ]]; then
echo "== gene set with duplicates, against itself (5,000 x 2 kb)"
run genes "${V[@]}" "$work/genes.fa"
run genes_one_thread "$vrim" --threads 1 -d 2 "$work/genes.fa"
run genes_last bash -c "last genes_last '$work/genes.fa' '$work/genes.fa'"
run genes_last_one_thread bash -c "threads=1 last genes_last1 '$work/genes.fa' '$work/genes.fa'"
run genes_blastn bash -c "blast genes_blastn '$work/genes.fa' '$work/genes.fa'"

fi
if [[ $cases == *" contigs "* ]]; then
echo "== contigs (156) and a 5 Mb genome"
run contigs_first "${V[@]}" "$work/contigs.fa" "$work/genome.fa"
run contigs_first_off "${V[@]}" --shared-index off "$work/contigs.fa" "$work/genome.fa"
same contigs_first contigs_first_off
run genome_first "${V[@]}" "$work/genome.fa" "$work/contigs.fa"
run contigs_first_last bash -c "last c1 '$work/contigs.fa' '$work/genome.fa'"
run genome_first_last bash -c "last g1 '$work/genome.fa' '$work/contigs.fa'"
run contigs_first_blastn bash -c "blast c1 '$work/contigs.fa' '$work/genome.fa'"
run genome_first_blastn bash -c "blast g1 '$work/genome.fa' '$work/contigs.fa'"

fi
if [[ $cases == *" reads "* ]]; then
echo "== 10,000 reads of 150 bp and the 5 Mb genome"
run reads_first "${V[@]}" "$work/reads.fa" "$work/genome.fa"
run reads500_first "${V[@]}" "$work/reads500.fa" "$work/genome.fa"
run reads500_first_off "${V[@]}" --shared-index off "$work/reads500.fa" "$work/genome.fa"
same reads500_first reads500_first_off
run genome_first_reads "${V[@]}" "$work/genome.fa" "$work/reads.fa"
run reads_first_last bash -c "last r1 '$work/reads.fa' '$work/genome.fa'"
run genome_first_reads_last bash -c "last r2 '$work/genome.fa' '$work/reads.fa'"
run reads_first_blastn bash -c "blast r1 '$work/reads.fa' '$work/genome.fa'"
run genome_first_reads_blastn bash -c "blast r2 '$work/genome.fa' '$work/reads.fa'"
fi
