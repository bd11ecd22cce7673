#!/usr/bin/env bash
# One-thread time of two vrim binaries on the H. pylori pair, whole and per kernel:
#
#   bench/kernels.sh OLD NEW [repeats]      (default 5 repeats of each, interleaved)
#
# Whole runs: median wall time and peak memory (/usr/bin/time -v) of `vrim G27 ELS37 -d 2`
# (`--threads 1` for a binary that has threads), with blastn -task blastn in the same
# rotation when it is installed, and a check that both binaries write the same result.
# Kernels: self time (perf, processor-clock samples; no hardware counters are needed) of the
# routines above 0.5% in either binary, in seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=${VRIM_DATA:-$here/../../shared/data}
old=$(realpath "$1")
new=$(realpath "$2")
reps=${3:-5}
work=${VRIM_BENCH_DIR:-/tmp/vrim_kernels}
mkdir -p "$work"
cd "$work"
for g in G27 ELS37; do
  [ -s "$g.fa" ] || zcat "$data/hpylori_$g.fa.gz" >"$g.fa"
done

run() {  # run NAME CMD...: appends "seconds kbytes" to NAME.times
  local name=$1; shift
  /usr/bin/time -v -o "$name.tv" "$@" >"$name.out" 2>"$name.err"
  awk -F': ' '/Elapsed \(wall clock\)/{n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; w=s}
              /Maximum resident set size/{print w, $2}' "$name.tv" >>"$name.times"
}
median() { sort -n | awk '{a[NR]=$1} END{print (NR%2)? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
col() { awk -v c="$2" '{print $c}' "$1.times" | median; }

# Binaries that run threads are held to one, the subject of this benchmark.
one_thread() {
  local usage
  usage=$("$1" 2>&1 || true)
  if [[ $usage == *--threads* ]]; then echo "--threads 1"; fi
}
old_t=$(one_thread "$old")
new_t=$(one_thread "$new")

rm -f ./*.times
tools="old new"
command -v blastn >/dev/null && tools="$tools blastn"
for ((i = 0; i < reps; i++)); do
  run old "$old" G27.fa ELS37.fa -d 2 $old_t
  run new "$new" G27.fa ELS37.fa -d 2 $new_t
  if [[ $tools == *blastn* ]]; then
    run blastn blastn -task blastn -query G27.fa -subject ELS37.fa -outfmt 6 -evalue 10
  fi
done
printf '| run | wall time (s) | peak memory (MB) |\n|---|---|---|\n'
for t in $tools; do
  printf '| %s | %.2f | %.1f |\n' "$t" "$(col $t 1)" "$(echo "$(col $t 2) / 1024" | bc -l)"
done
if [[ $tools == *blastn* ]]; then
  printf '\nnew/blastn wall time %.2f, old/blastn %.2f\n' "$(echo "$(col new 1) / $(col blastn 1)" | bc -l)" \
    "$(echo "$(col old 1) / $(col blastn 1)" | bc -l)"
fi
cmp -s old.out new.out && echo "results: identical" || { echo "results: DIFFER"; exit 1; }

# Self time per routine, in seconds of processor-clock samples.
profile() {
  # shellcheck disable=SC2086
  perf record -q -e cpu-clock -F 2000 -o "$1.perf" "$2" G27.fa ELS37.fa -d 2 $3 -o /dev/null 2>/dev/null
  perf report -i "$1.perf" --no-children --stdio 2>/dev/null |
    awk '/^# Event count/{total=$NF} /^ +[0-9.]+%/{p=$1; sub("%","",p); $1=$2=$3=$4=""; sub(/^ +/,""); print p, $0}' >"$1.kernels"
  perf report -i "$1.perf" --no-children --stdio 2>/dev/null | awk '/^# Event count/{print $NF / 1e9}' >"$1.total"
}
if command -v perf >/dev/null; then
  profile old "$old" "$old_t"
  profile new "$new" "$new_t"
  printf '\n| routine (self time) | old (s) | new (s) |\n|---|---|---|\n'
  /usr/bin/python3 - <<'PY'
def load(name):
    total = float(open(name + ".total").read())
    out = {}
    for line in open(name + ".kernels"):
        pct, routine = line.split(" ", 1)
        out[routine.strip()] = float(pct) / 100 * total
    return out, total
old, to = load("old")
new, tn = load("new")
names = sorted(set(old) | set(new), key=lambda r: -max(old.get(r, 0), new.get(r, 0)))
for r in names:
    if max(old.get(r, 0) / to, new.get(r, 0) / tn) < 0.005:
        continue
    print("| %s | %.2f | %.2f |" % (r.replace("|", "\\|"), old.get(r, 0), new.get(r, 0)))
print("| all | %.2f | %.2f |" % (to, tn))
PY
fi
