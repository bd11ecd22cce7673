#!/usr/bin/env bash
# Thread scaling of vrim against blastn -task blastn, in one run: on the two H. pylori
# genomes and on an E. coli-sized stand-in (a random 4.6 Mb genome and a copy with 2%
# substitutions and 0.2% indels, `bench/make_records.py pair 4600000 A B 29`), vrim -d 2 at
# 1, 2, 4, 8 and 15 threads (and an older binary at 1 and 8 threads, when given) and blastn,
# interleaved, REPS times; medians of wall time and peak memory; every vrim result checked
# against the one-thread result.
#   bench/threads_bench.sh NEW [OLD] [REPS]        (VRIM_BENCH_DIR, default /tmp/vrim_threads;
#                                                   VRIM_HP_DIR: a folder holding G27.fa, ELS37.fa)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
new=$(realpath "$1")
old=${2:+$(realpath "$2")}
reps=${3:-3}
work=${VRIM_BENCH_DIR:-/tmp/vrim_threads}
data=${VRIM_DATA:-$here/../../shared/data}
hp=${VRIM_HP_DIR:-$work}
mkdir -p "$work"
# The H. pylori genomes: from VRIM_HP_DIR, else from the shared data as bench/compare.sh takes them.
for g in G27 ELS37; do
  [ -s "$hp/$g.fa" ] && continue
  if [ -f "$data/hpylori_$g.fa.gz" ]; then zcat "$data/hpylori_$g.fa.gz" >"$hp/$g.fa"; else cp "$data/hpylori_$g.fa" "$hp/$g.fa"; fi
done
command -v blastn >/dev/null || { apt-get update -qq && apt-get install -y -qq ncbi-blast+; }
[ -s "$work/A.fa" ] || /usr/bin/python3 "$here/make_records.py" pair 4600000 "$work/A.fa" "$work/B.fa" 29

# run NAME CMD...: one timed run; appends "seconds kbytes" to $work/NAME.times
run() {
  local name=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/$name.tv" "$@" >"$work/$name.out" 2>"$work/$name.err"
  tail -1 "$work/$name.tv" >>"$work/$name.times"
}
median() { sort -n | awk '{a[NR]=$1} END{print (NR%2)? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

pairs="hp:$hp/G27.fa:$hp/ELS37.fa stand:$work/A.fa:$work/B.fa"
threads="1 2 4 8 15"
rm -f "$work"/*.times
for ((r = 0; r < reps; r++)); do
  for pr in $pairs; do
    IFS=: read -r tag a b <<<"$pr"
    for t in $threads; do run "$tag.new.$t" "$new" --threads "$t" "$a" "$b" -d 2; done
    if [ -n "$old" ]; then for t in 1 8; do run "$tag.old.$t" "$old" --threads "$t" "$a" "$b" -d 2; done; fi
    run "$tag.blastn" blastn -task blastn -query "$a" -subject "$b" -outfmt 6 -evalue 10
    for t in $threads; do
      cmp -s "$work/$tag.new.1.out" "$work/$tag.new.$t.out" || echo "DIFFERS: $tag at $t threads"
    done
  done
done

for pr in $pairs; do
  IFS=: read -r tag a b <<<"$pr"
  bl=$(awk '{print $1}' "$work/$tag.blastn.times" | median)
  one=$(awk '{print $1}' "$work/$tag.new.1.times" | median)
  one_mem=$(awk '{print $2}' "$work/$tag.new.1.times" | median)
  echo "## $tag ($(basename "$a") vs $(basename "$b")), $reps runs, medians"
  echo "| run | wall (s) | peak (MB) | x one thread | x blastn | memory x one thread |"
  echo "|---|---|---|---|---|---|"
  for name in $(for t in $threads; do echo "new.$t"; done) ${old:+old.1 old.8} blastn; do
    f="$work/$tag.$name.times"
    [ -f "$f" ] || continue
    w=$(awk '{print $1}' "$f" | median)
    m=$(awk '{print $2}' "$f" | median)
    awk -v n="$name" -v w="$w" -v m="$m" -v one="$one" -v bl="$bl" -v om="$one_mem" \
      'BEGIN{printf "| %s | %.2f | %.1f | %.2f | %.3f | %.2f |\n", n, w, m/1024, one/w, w/bl, m/om}'
  done
done
