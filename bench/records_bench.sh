#!/usr/bin/env bash
# Many records: the one-index search (--shared-index on) against one record at a time
# (--shared-index off), beside blastn -task blastn on the same files.
#   - a synthetic file of 5,000 records of 2 kb against itself;
#   - two "draft assemblies" (H. pylori G27 cut into 300 contigs, ELS37 into 500) against
#     each other, and the two whole genomes for reference.
# The one-record-at-a-time run of the 5,000 records takes about half an hour; it runs only
# with FULL=1 (otherwise its cost is measured on 500 records and scaled by 100: both the
# scans and the seed hits grow with records x letters).
#
#   bench/records_bench.sh            (VRIM_DATA: where the genomes are; THREADS=N: vrim's
#                                      --threads, default its own; JOBS=N: build jobs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
data=${VRIM_DATA:-$root/../shared/data}
work=${VRIM_BENCH_DIR:-/tmp/vrim_records_bench}
mkdir -p "$work"
py=/usr/bin/python3

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"${JOBS:-8}" --target vrim >/dev/null
vrim=$root/build/vrim
threads=()
[ -n "${THREADS:-}" ] && threads=(--threads "$THREADS")

for g in G27 ELS37; do
  src=$data/hpylori_$g.fa.gz
  [ -s "$src" ] || src=$root/../data-cache/hpylori_$g.fa.gz
  [ -s "$work/$g.fa" ] || zcat "$src" >"$work/$g.fa"
done
[ -s "$work/G27_300.fa" ] || $py "$here/make_records.py" cut "$work/G27.fa" 300 "$work/G27_300.fa" 1
[ -s "$work/ELS37_500.fa" ] || $py "$here/make_records.py" cut "$work/ELS37.fa" 500 "$work/ELS37_500.fa" 2
[ -s "$work/synth5000.fa" ] || $py "$here/make_records.py" synth 5000 2000 "$work/synth5000.fa" 1
[ -s "$work/synth500.fa" ] || $py "$here/make_records.py" synth 500 2000 "$work/synth500.fa" 1
[ -s "$work/random5000.fa" ] || $py "$here/make_records.py" synth 5000 2000 "$work/random5000.fa" 3 1

# run NAME CMD...: prints "NAME seconds peak-MB"
run() {
  local name=$1; shift
  local cmd=("$@")
  [ "$1" = "$vrim" ] && cmd+=("${threads[@]}")
  /usr/bin/time -f "%e %M" -o "$work/$name.tv" "${cmd[@]}" >"$work/$name.out" 2>"$work/$name.err"
  read -r sec kb <"$work/$name.tv"
  printf "%-34s %9.2f s %8.0f MB\n" "$name" "$sec" "$((kb / 1024))"
}
same() {
  if cmp -s "$work/$1.out" "$work/$2.out"; then echo "  $1 and $2: identical results"; else
    echo "  $1 and $2: RESULTS DIFFER"; fi
}

run genomes "$vrim" "$work/G27.fa" "$work/ELS37.fa" -d 2
run assemblies_shared "$vrim" "$work/G27_300.fa" "$work/ELS37_500.fa" -d 2 --shared-index on
run assemblies_one_at_a_time "$vrim" "$work/G27_300.fa" "$work/ELS37_500.fa" -d 2 --shared-index off
same assemblies_shared assemblies_one_at_a_time
run synth5000_shared "$vrim" "$work/synth5000.fa" -d 2 --shared-index on
run random5000_shared "$vrim" "$work/random5000.fa" -d 2 --shared-index on
if [ "${FULL:-0}" = 1 ]; then
  run synth5000_one_at_a_time "$vrim" "$work/synth5000.fa" -d 2 --shared-index off
  same synth5000_shared synth5000_one_at_a_time
else
  run synth500_shared "$vrim" "$work/synth500.fa" -d 2 --shared-index on
  run synth500_one_at_a_time "$vrim" "$work/synth500.fa" -d 2 --shared-index off
  same synth500_shared synth500_one_at_a_time
  echo "  (5,000 records one at a time: about 100 x the 500-record run)"
fi

if command -v blastn >/dev/null; then
  for f in G27 ELS37_500 synth5000; do
    [ -s "$work/$f.nsq" ] || makeblastdb -in "$work/$f.fa" -dbtype nucl -out "$work/$f" >/dev/null
  done
  run blastn_genomes blastn -task blastn -query "$work/ELS37.fa" -db "$work/G27" -outfmt 6
  run blastn_assemblies blastn -task blastn -query "$work/G27_300.fa" -db "$work/ELS37_500" -outfmt 6
  run blastn_synth5000 blastn -task blastn -query "$work/synth5000.fa" -db "$work/synth5000" -outfmt 6
fi
