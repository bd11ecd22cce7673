#!/usr/bin/env bash
# Side-by-side speed and memory of vrim (at 1, 2, 4 and 8 threads), blastn -task blastn,
# lastz, LAST (lastal) and minimap2 -x asm20 on the two H. pylori genomes, runs interleaved
# (vrim, blastn, lastz, ...) so that machine load hits all of them alike; then a size series
# showing how vrim grows with the product of the sequence lengths.
#
#   bench/compare.sh [repeats]        (default 3 repeats of each run)
#
# It also checks that vrim's result on the genome pair is byte-identical to the copy kept in
# bench/expected/ (made before the hot paths were optimised), so that a speed-up never
# changes a result.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
data=${VRIM_DATA:-$root/../shared/data}
reps=${1:-3}
work=${VRIM_BENCH_DIR:-/tmp/vrim_bench}
mkdir -p "$work"

if ! command -v blastn >/dev/null || ! command -v lastz >/dev/null || ! command -v lastal >/dev/null ||
  ! command -v minimap2 >/dev/null || [ ! -x /usr/bin/time ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq ncbi-blast+ lastz last-align minimap2 time
fi

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target vrim >/dev/null
vrim=$root/build/vrim

for g in G27 ELS37; do
  [ -s "$work/$g.fa" ] && continue
  if [ -f "$data/hpylori_$g.fa.gz" ]; then zcat "$data/hpylori_$g.fa.gz" >"$work/$g.fa"; else cp "$data/hpylori_$g.fa" "$work/$g.fa"; fi
done
cp "$data/lambda_virus.fa" "$work/lambda.fa"

# First n letters of a one-record FASTA, 70 letters a line.
prefix() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import sys
src, n, dst = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lines = open(src).read().split("\n")
seq = "".join(l for l in lines[1:] if not l.startswith(">"))[:n]
with open(dst, "w") as f:
    f.write(lines[0] + "\n")
    for i in range(0, len(seq), 70):
        f.write(seq[i:i + 70] + "\n")
PY
}

# run NAME CMD...: one timed run; appends "seconds kbytes" to $work/NAME.times
run() {
  local name=$1; shift
  /usr/bin/time -v -o "$work/$name.tv" "$@" >"$work/$name.out" 2>"$work/$name.err"
  local wall kb
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/{n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$work/$name.tv")
  kb=$(awk -F': ' '/Maximum resident set size/{print $2}' "$work/$name.tv")
  echo "$wall $kb" >>"$work/$name.times"
}

median() { sort -n | awk '{a[NR]=$1} END{print (NR%2)? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
col() { awk -v c="$2" '{print $c}' "$work/$1.times" | median; }

cd "$work"
rm -f ./*.times
# LAST searches a database of the first genome, made once outside the timing.
[ -s G27db.prj ] || lastdb G27db G27.fa
threads="1 2 4 8"
for ((i = 0; i < reps; i++)); do
  for t in $threads; do
    run "vrim_t$t" "$vrim" --threads "$t" G27.fa ELS37.fa -d 2 -o "vrim_pair_t$t.tsv"
  done
  run blastn blastn -task blastn -query G27.fa -subject ELS37.fa -outfmt 6 -evalue 10
  run lastz lastz G27.fa ELS37.fa --format=general
  run lastal lastal G27db ELS37.fa
  run minimap2 minimap2 -x asm20 -c G27.fa ELS37.fa
done

printf '\n### H. pylori G27 vs ELS37 (%d interleaved runs each, medians)\n\n' "$reps"
printf 'nproc: %s\n\n' "$(nproc)"
printf '| tool | wall time (s) | peak memory (MB) |\n|---|---|---|\n'
for t in $threads; do
  printf '| vrim --threads %s | %.2f | %.1f |\n' "$t" "$(col "vrim_t$t" 1)" \
    "$(echo "$(col "vrim_t$t" 2) / 1024" | bc -l)"
done
for t in blastn lastz lastal minimap2; do
  printf '| %s | %.2f | %.1f |\n' "$t" "$(col $t 1)" "$(echo "$(col $t 2) / 1024" | bc -l)"
done
v1=$(col vrim_t1 1); v2=$(col vrim_t2 1); v8=$(col vrim_t8 1)
bt=$(col blastn 1); lt=$(col lastal 1)
printf '\nvrim 8 threads / blastn time %.3f (target 0.3), / LAST time %.3f (target below 1)\n' \
  "$(echo "$v8 / $bt" | bc -l)" "$(echo "$v8 / $lt" | bc -l)"
printf 'vrim 2 threads / 1 thread time %.3f (target 0.55)\n' "$(echo "$v2 / $v1" | bc -l)"
printf 'vrim 8 threads / 1 thread peak memory %.3f (target 1.5)\n' \
  "$(echo "$(col vrim_t8 2) / $(col vrim_t1 2)" | bc -l)"
printf 'alignments: vrim %s, blastn %s, lastz %s, LAST %s, minimap2 %s\n' \
  "$(grep -vc '^#' vrim_pair_t1.tsv)" "$(wc -l <blastn.out)" "$(grep -vc '^#' lastz.out)" \
  "$(grep -c '^a' lastal.out)" "$(wc -l <minimap2.out)"
for t in $threads; do
  cmp -s "vrim_pair_t$t.tsv" vrim_pair_t1.tsv || { echo "result: --threads $t DIFFERS from one thread"; exit 1; }
done
cp vrim_pair_t1.tsv vrim_pair.tsv

if [ -f "$here/expected/G27_ELS37_d2.tsv" ]; then
  if cmp -s vrim_pair.tsv "$here/expected/G27_ELS37_d2.tsv"; then
    echo "result: identical to bench/expected/G27_ELS37_d2.tsv"
  else
    echo "result: DIFFERS from bench/expected/G27_ELS37_d2.tsv"; exit 1
  fi
fi

printf '\n### Size series (vrim -d 2, one run each)\n\n'
printf '| comparison | m x n (Mb^2) | wall time (s) | peak memory (MB) | seed hits |\n|---|---|---|---|---|\n'
series() {
  local label=$1 a=$2 b=${3:-$2}
  rm -f series.times
  if [ $# -eq 2 ]; then
    run series "$vrim" "$a" -d 2 -o series.tsv  # one file: compared with itself
  else
    run series "$vrim" "$a" "$b" -d 2 -o series.tsv
  fi
  local la lb hits
  la=$(grep -v '>' "$a" | tr -d '\n' | wc -c)
  lb=$(grep -v '>' "$b" | tr -d '\n' | wc -c)
  hits=$(awk '/# single hit  /{print $NF}' series.err)
  printf '| %s | %.2f | %.2f | %.1f | %s |\n' "$label" "$(echo "$la * $lb / 1000000000000" | bc -l)" \
    "$(col series 1)" "$(echo "$(col series 2) / 1024" | bc -l)" "${hits:-0}"
}
series "lambda vs itself" lambda.fa
for n in 400000 800000 1600000; do
  prefix G27.fa $n G27_$n.fa; prefix ELS37.fa $n ELS37_$n.fa
  series "first $((n / 1000)) kb of each" G27_$n.fa ELS37_$n.fa
done
