#!/usr/bin/env bash
# All-vs-all of 8 bacterial genomes on the Snakemake workflow, on every core given.
# usage: bench/workflow_bench.sh VRIM_DIR [CORES] [WORK_DIR]
# The 8 genomes are the two H. pylori genomes of the shared data and three mutated copies of
# each (2%, 5% and 8% substitutions, a tenth as many short indels; seeds fixed), so every
# pair has real homology. Prints Snakemake's job count, the wall time, the sum of the job
# times (from the benchmark files) and their ratio (the mean number of busy cores).
set -euo pipefail
vrim_dir=$(cd "$1" && pwd)
cores=${2:-$(nproc)}
work=${3:-/tmp/vrim_workflow_bench}
here=$(cd "$(dirname "$0")/.." && pwd)
data=${VRIM_DATA:-/work/shared/data}
mkdir -p "$work/genomes"
cd "$work"
: >samples.tsv
for g in ELS37 G27; do
  src="$data/hpylori_$g.fa.gz"
  [ -e "$src" ] || { echo "missing $src (set VRIM_DATA to a folder holding it)"; exit 1; }
  printf '%s\t%s\n' "hp_$g" "$src" >>samples.tsv
  seed=1
  for rate in 0.02 0.05 0.08; do
    out="genomes/hp_${g}_m${rate#0.}.fa"
    [ -s "$out" ] || /usr/bin/python3 "$here/workflow/scripts/mutate_fasta.py" "$src" "$out" \
      --seed $seed --subst $rate --indel "$(awk -v r=$rate 'BEGIN { print r / 10 }')"
    printf '%s\t%s\n' "hp_${g}_m${rate#0.}" "$work/$out" >>samples.tsv
    seed=$((seed + 1))
  done
done
rm -rf out
export PATH="$vrim_dir:$PATH"
start=$(date +%s.%N)
snakemake -s "$here/workflow/Snakefile" --cores "$cores" --config samples=samples.tsv out=out \
  "options=${VRIM_OPTIONS:--d 2}" >snakemake.log 2>&1
end=$(date +%s.%N)
jobs=$(awk '/^total/ { print $2; exit }' snakemake.log)
sum=$(cat out/logs/bench/*.tsv | awk -F'\t' '$1 ~ /^[0-9.]+$/ { s += $1 } END { printf "%.1f", s }')
awk -v w="$(echo "$end - $start" | bc)" -v s="$sum" -v j="$jobs" -v c="$cores" 'BEGIN {
  printf "jobs: %s (28 pairs)\ncores: %s\nwall time: %.1f s\nsum of job times: %.1f s\n", j, c, w, s
  printf "busy cores (sum / wall): %.2f of %s\n", s / w, c }'
