#!/usr/bin/env bash
# The presets measured: planted homology found by vrim (default, --preset sensitive, --preset
# fast), blastn -task blastn, LAST and lastz in one run, then the fast preset against the
# default on the two H. pylori genomes.
#
#   bench/preset_bench.sh [repeats]        (default 3 timed runs of each; medians)
#
# Planted pairs (bench/make_planted.py, fixed seeds): four pairs of random 400 kb sequences
# with 120 planted pairs each at 90-65% identity (seeds 1-4), and two with 120 each at
# 65-52% (seeds 11, 12), to see past the point where the default already finds nearly all.
# Every tool runs on one thread; a pair is found at E <= 0.01 as bench/planted_score.py
# says (lastz gives no E-value: all it writes counts). Wall time: the sum over the pairs of
# each tool's median (LAST: lastdb and lastal together).
#
# H. pylori G27 (indexed) against ELS37 at 1 and 8 threads: median wall time, and how many
# of the default's alignments of 1 kb or more each preset finds with its four ends within
# 1% of the length (bench/long_match.py), with the share of their letters it covers.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
reps=${1:-3}
work=${VRIM_BENCH_DIR:-/tmp/vrim_preset_bench}
g27=${VRIM_G27:-/work/cache/G27.fa}
els37=${VRIM_ELS37:-/work/cache/ELS37.fa}
py=/usr/bin/python3
mkdir -p "$work"

if ! command -v blastn >/dev/null || ! command -v lastz >/dev/null || ! command -v lastal >/dev/null ||
  [ ! -x /usr/bin/time ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq ncbi-blast+ lastz last-align time
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j8 --target vrim >/dev/null
vrim=$root/build/vrim

standard="1 2 3 4"
deep="11 12"
for s in $standard; do
  [ -s "$work/p$s/truth.tsv" ] || $py "$here/make_planted.py" "$work/p$s" --seed "$s"
done
for s in $deep; do
  [ -s "$work/p$s/truth.tsv" ] ||
    $py "$here/make_planted.py" "$work/p$s" --seed "$s" --bins 65,62,60,58,55,52
done

# timed DIR NAME CMD...: one run in DIR, output to NAME.out; appends the seconds to NAME.times
timed() {
  local dir=$1 name=$2; shift 2
  (cd "$dir" && /usr/bin/time -f "%e" -o "$name.tv" "$@" >"$name.out" 2>"$name.err")
  cat "$dir/$name.tv" >>"$dir/$name.times"
}
median() { sort -n | awk '{a[NR]=$1} END{print (NR%2)? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

tools="vrim vrim_sensitive vrim_fast blastn last lastz"
run_tool() {
  local dir=$1 tool=$2
  case $tool in
    vrim) timed "$dir" "$tool" "$vrim" --threads 1 A.fa B.fa -d 2 ;;
    vrim_sensitive) timed "$dir" "$tool" "$vrim" --threads 1 --preset sensitive A.fa B.fa -d 2 ;;
    vrim_fast) timed "$dir" "$tool" "$vrim" --threads 1 --preset fast A.fa B.fa -d 2 ;;
    blastn)
      timed "$dir" "$tool" blastn -task blastn -query A.fa -subject B.fa -outfmt 6 -evalue 10 ;;
    last) timed "$dir" "$tool" bash -c 'lastdb Adb A.fa && lastal -f BlastTab Adb B.fa' ;;
    lastz)
      timed "$dir" "$tool" lastz A.fa B.fa --format=general:zstart1,end1,strand2,zstart2+,end2+ ;;
  esac
}
format_of() {
  case $1 in last) echo blasttab ;; lastz) echo lastz ;; *) echo tab ;; esac
}

for s in $standard $deep; do rm -f "$work/p$s"/*.times; done
for ((r = 0; r < reps; r++)); do
  for s in $standard $deep; do
    for t in $tools; do run_tool "$work/p$s" "$t"; done
  done
done

# table SEEDS TITLE: found per bin (summed over the pairs), false, summed median wall time
table() {
  local seeds=$1 title=$2
  echo
  echo "$title"
  local first=${seeds%% *}
  local bins
  bins=$(awk '!/^#/{print $2}' "$work/p$first/truth.tsv" | uniq | tr '\n' ' ')
  local head="| tool |" rule="|---|"
  for b in $bins; do head="$head $b% |"; rule="$rule---|"; done
  echo "$head all | false | wall time (s) |"
  echo "$rule---|---|---|"
  for t in $tools; do
    local line="" sums wall
    sums=$(for s in $seeds; do
      $py "$here/planted_score.py" "$work/p$s/truth.tsv" "$(format_of "$t")" "$work/p$s/$t.out"
    done | awk '{for (i = 1; i <= NF; i++) {split($i, kv, /[:=]/); n[i] += kv[2]; k[i] = kv[1]}}
      END {for (i = 1; i <= NF - 1; i++) printf "%d ", n[i]}')
    wall=$(for s in $seeds; do median <"$work/p$s/$t.times"; done | awk '{w += $1} END{printf "%.2f", w}')
    for v in $sums; do line="$line $v |"; done
    echo "| $t |$line $wall |"
  done
}
table "$standard" "Planted pairs, 90-65% identity: 4 pairs of sequences, 480 planted pairs (20 a bin each)"
table "$deep" "Planted pairs, 65-52% identity: 2 pairs of sequences, 240 planted pairs"

# The H. pylori pair.
hp=$work/hpylori
mkdir -p "$hp"
rm -f "$hp"/*.times
for ((r = 0; r < reps; r++)); do
  for threads in 1 8; do
    timed "$hp" "default_t$threads" "$vrim" --threads "$threads" "$g27" "$els37" -d 2
    timed "$hp" "fast_t$threads" "$vrim" --threads "$threads" --preset fast "$g27" "$els37" -d 2
    timed "$hp" "sensitive_t$threads" "$vrim" --threads "$threads" --preset sensitive "$g27" \
      "$els37" -d 2
  done
done
echo
echo "H. pylori G27 x ELS37 (median of $reps runs)"
echo "| run | wall 1 thread (s) | wall 8 threads (s) | alignments | >= 1 kb | default's >= 1 kb found (ends within 1%) | their letters covered |"
echo "|---|---|---|---|---|---|---|"
for run in default fast sensitive; do
  w1=$(median <"$hp/${run}_t1.times")
  w8=$(median <"$hp/${run}_t8.times")
  n=$(grep -vc '^#' "$hp/${run}_t1.out" || true)
  m=$($py "$here/long_match.py" "$hp/default_t1.out" "$hp/${run}_t1.out")
  ref=$(echo "$m" | sed -E 's/.*reference=([0-9]+).*/\1/')
  found=$(echo "$m" | sed -E 's/.*found=([0-9]+) \(([0-9.]+%)\).*/\1 of '"$ref"' (\2)/')
  own=$(echo "$m" | sed -E 's/.*other=([0-9]+).*/\1/')
  cov=$(echo "$m" | sed -E 's/.*covered=([0-9.]+%).*/\1/')
  echo "| $run | $w1 | $w8 | $n | $own | $found | $cov |"
  # every thread count writes the same alignments
  cmp -s "$hp/${run}_t1.out" "$hp/${run}_t8.out" || echo "  ($run: 1 and 8 threads differ)"
done
