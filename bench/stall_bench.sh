#!/usr/bin/env bash
# Liveness of the threaded scan: the contigs-first cases where a lost wake-up once made a run
# wait forever, each repeated RUNS times (default 50) at THREADS threads (default 8); every
# run under a time limit (LIMIT seconds, default 120). Prints per case the runs, the stalls,
# the median and the slowest wall time, and whether every run wrote the same results.
#   - H. pylori G27 cut into 300 contigs first, ELS37 whole second, -d 2;
#   - an E. coli-sized stand-in: a random 4.6 Mb genome cut into 156 contigs first, a copy
#     2% diverged second (bench/make_records.py pair), -d 2.
#   bench/stall_bench.sh   (VRIM_DATA: where the genomes are; RUNS, THREADS, LIMIT, PAR: runs
#                           at once, default 1; CASES: which cases, default both)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
data=${VRIM_DATA:-$root/../shared/data}
work=${VRIM_BENCH_DIR:-/tmp/vrim_stall_bench}
runs=${RUNS:-50} threads=${THREADS:-8} limit=${LIMIT:-120} par=${PAR:-1}
vrim=${VRIM:-$root/build/vrim}
py=/usr/bin/python3
mkdir -p "$work"
if [ -z "${VRIM:-}" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" -j"${JOBS:-8}" --target vrim >/dev/null
fi
for g in G27 ELS37; do
  [ -s "$work/$g.fa" ] || zcat "$data/hpylori_$g.fa.gz" >"$work/$g.fa"
done
[ -s "$work/G27_300.fa" ] || $py "$here/make_records.py" cut "$work/G27.fa" 300 "$work/G27_300.fa" 1
[ -s "$work/strainB.fa" ] || $py "$here/make_records.py" pair 4641652 "$work/strainA.fa" "$work/strainB.fa" 7
[ -s "$work/strainA_156.fa" ] || $py "$here/make_records.py" cut "$work/strainA.fa" 156 "$work/strainA_156.fa" 1

# one CASE I FIRST SECOND: run I of a case; writes CASE.I.{out,time,rc}
one() {
  local c=$1 i=$2 first=$3 second=$4
  local start end
  start=$(date +%s.%N)
  timeout -s KILL "$limit" "$vrim" --threads "$threads" "$first" "$second" -d 2 \
    >"$work/$c.$i.out" 2>/dev/null && rc=0 || rc=$?
  end=$(date +%s.%N)
  echo "$rc" >"$work/$c.$i.rc"
  echo "$end - $start" | bc >"$work/$c.$i.time"
}
export -f one
export vrim threads limit work

report() {
  local c=$1
  local stalls; stalls=$(cat "$work/$c".*.rc | grep -c -v '^0$' || true)
  local times; times=$(cat "$work/$c".*.time | sort -n)
  local n; n=$(echo "$times" | wc -l)
  local median; median=$(echo "$times" | sed -n "$(((n + 1) / 2))p")
  local slowest; slowest=$(echo "$times" | tail -1)
  local same=yes
  for f in "$work/$c".*.out; do cmp -s "$f" "$work/$c.1.out" || same=no; done
  printf "%-22s runs %4d  stalls %3d  median %7.2f s  slowest %7.2f s (%.2f x)  same results: %s\n" \
    "$c" "$n" "$stalls" "$median" "$slowest" "$(echo "$slowest / $median" | bc -l)" "$same"
}

for c in ${CASES:-hpylori_contigs ecoli_like_contigs}; do
  rm -f "$work/$c".*
  if [ $c = hpylori_contigs ]; then f1=$work/G27_300.fa f2=$work/ELS37.fa
  else f1=$work/strainA_156.fa f2=$work/strainB.fa; fi
  seq 1 "$runs" | xargs -P "$par" -I{} bash -c "one $c {} $f1 $f2"
  report $c
done
