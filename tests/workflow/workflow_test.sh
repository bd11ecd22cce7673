#!/usr/bin/env bash
# The Snakemake workflow on the bundled fixtures. usage: workflow_test.sh CASE VRIM_DIR DATA
# CASE: all_vs_all | sharded | cluster | failure | windows | formats | settings. Prints
# "SKIP: ..." and passes when snakemake is not installed.
set -u
case_name=$1 vrim_dir=$2 data=$3
here=$(cd "$(dirname "$0")" && pwd)
snakefile="$here/../../workflow/Snakefile"
command -v snakemake >/dev/null 2>&1 || { echo "SKIP: snakemake is not installed"; exit 0; }
export PATH="$vrim_dir:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
fail() { echo "FAIL: $*"; exit 1; }

sheet() {  # name=path ... -> samples.tsv
  : >samples.tsv
  for kv in "$@"; do printf '%s\t%s\n' "${kv%%=*}" "${kv#*=}" >>samples.tsv; done
}

smk() { snakemake -s "$snakefile" --config samples=samples.tsv "$@" >smk.log 2>&1; }

# Every result of DIR/pairs must be what one vrim run of the pair writes.
check_pairs() {
  local dir=$1 ext=$2 opts=$3
  local n=0
  while IFS=$'\t' read -r a b _; do
    [ "$a" = first ] && continue
    # shellcheck disable=SC2086
    vrim "$(path_of "$a")" "$(path_of "$b")" $opts >single 2>/dev/null
    cmp -s single "$dir/pairs/${a}__${b}.$ext" || fail "pair $a/$b differs from a single run"
    n=$((n + 1))
  done <"$dir/summary.tsv"
  echo "$n pairs equal to single runs"
}
path_of() { awk -F'\t' -v n="$1" '$1 == n { print $2 }' samples.tsv; }

case $case_name in
all_vs_all)
  sheet pig="$data/pseudopig.fa" cat="$data/pseudocat4.fa" lambda="$data/lambda_virus.fa" \
    lmut="$data/lambda_mut3.fa"
  smk --cores 4 --config out=half || { cat smk.log; fail "snakemake failed"; }
  [ "$(ls half/pairs | wc -l)" -eq 6 ] || fail "expected 6 unordered pairs"
  check_pairs half tsv "-d 2"
  # Summary figures from the result itself (an independent count).
  awk -F'\t' 'NR > 1 && $1 == "pig" && $2 == "cat" { print $3 }' half/summary.tsv >n_summary
  grep -vc '^#' half/pairs/pig__cat.tsv >n_lines
  cmp -s n_summary n_lines || fail "summary alignment count of pig/cat"
  [ -s half/logs/pairs/pig__cat.log ] || fail "no run report kept as log"
  smk --cores 4 --config out=all pairs=all 'options=-d 3 -E 1' || { cat smk.log; fail "snakemake failed"; }
  [ "$(ls all/pairs | wc -l)" -eq 12 ] || fail "expected 12 ordered pairs"
  check_pairs all tab "-d 3 -E 1"
  ;;
sharded)
  gzip -c "$data/pseudocat4.fa" >cat4.fa.gz
  sheet pig="$data/pseudopig.fa" cat="$work/cat4.fa.gz"
  zcat cat4.fa.gz >cat4.fa
  for opts in "-d 2" "-d 5" "-d 1 -s 30" "-d 2 -s 72 -r 1"; do
    for shards in 3,2 3,1 1,3; do
      out="r_${shards/,/x}_${opts//[ -]/}"
      smk --cores 4 --config out="$out" shards=$shards "options=$opts" ||
        { cat smk.log; fail "snakemake failed ($opts, $shards)"; }
      ext=$(ls "$out/pairs" | sed 's/.*\.//')
      # shellcheck disable=SC2086
      vrim "$data/pseudopig.fa" cat4.fa $opts >single 2>/dev/null
      merged="$out/pairs/pig__cat.$ext"
      [ "$(grep -c . "$out/logs/shards/pig__cat/"*.log | wc -l)" -eq $((${shards%,*} * ${shards#*,})) ] ||
        fail "expected ${shards%,*} x ${shards#*,} shard jobs"
      order=$(sed -n 's/^order: //p' "$out/logs/merge/pig__cat.log")
      if [ "$order" = "single run" ]; then
        cmp -s single "$merged" || fail "$opts shards $shards: order not that of the single run"
      else
        diff <(grep -v '^track ' single | sort) <(grep -v '^track ' "$merged" | sort) >/dev/null ||
          fail "$opts shards $shards: lines differ from the single run's"
      fi
      echo "ok: $opts shards $shards ($order order)"
    done
  done
  ;;
cluster)
  sheet pig="$data/pseudopig.fa" cat="$data/pseudocat4.fa" lmut="$data/lambda_mut3.fa"
  # A stand-in for the scheduler: runs the job script in the background, prints a job id.
  cat >submit.sh <<'SH'
#!/usr/bin/env bash
jobscript="${@: -1}"
echo "$(date +%s) $jobscript" >>"$SUBMIT_LOG"
nohup bash "$jobscript" >"$jobscript.out" 2>&1 &
echo "local-$!"
SH
  export SUBMIT_LOG="$work/submitted"
  # Snakemake polls cluster jobs every 10 s, or every second when CI=true.
  export CI=true
  smk --jobs 4 --cluster "bash $work/submit.sh" --max-status-checks-per-second 20 \
    --latency-wait 30 --config out=cl shards=2,2 ||
    { cat smk.log; fail "snakemake failed"; }
  [ "$(wc -l <submitted)" -ge 10 ] || fail "jobs did not go through the submit script"
  for p in pig__cat pig__lmut cat__lmut; do
    a=${p%__*} b=${p#*__}
    vrim "$(path_of "$a")" "$(path_of "$b")" -d 2 >single 2>/dev/null
    diff <(sort single) <(sort "cl/pairs/$p.tsv") >/dev/null || fail "cluster pair $p differs"
  done
  echo "ok: $(wc -l <submitted) jobs submitted"
  ;;
failure)
  printf '>empty\n\n' >bad.fa
  sheet pig="$data/pseudopig.fa" bad="$work/bad.fa" cat="$data/pseudocat.fa"
  if smk --cores 1 --config out=f; then fail "the workflow succeeded on a bad FASTA"; fi
  grep -Eq 'vrim failed on (pig/bad|bad/cat) \(status 1\): \* Error : empty file' smk.log ||
    { cat smk.log; fail "no clear message"; }
  [ ! -e f/pairs/pig__bad.tsv ] && [ ! -e f/pairs/bad__cat.tsv ] || fail "a partial result was left"
  [ -z "$(find f -name '*.tmp*' -o -name 'vrim_job.*')" ] || fail "temporary files were left"
  [ ! -e f/summary.tsv ] || fail "a summary was written"
  # A job stopped while vrim runs (it waits on a named pipe): no scratch folder is left.
  mkdir stop && mkfifo stop/pipe.fa
  python3 "$here/../../workflow/scripts/vrim_job.py" --out stop/res.tsv --log stop/res.log -- \
    vrim "$data/pseudopig.fa" stop/pipe.fa &
  job=$!
  for _ in $(seq 100); do [ -n "$(find stop -name 'vrim_job.*')" ] && break; sleep 0.05; done
  sleep 0.3
  kill -TERM $job
  wait $job
  [ -z "$(find stop -name 'vrim_job.*' -o -name '*.tmp')" ] || fail "a stopped job left $(ls -A stop)"
  [ ! -e stop/res.tsv ] || fail "a stopped job published a result"
  echo "ok: failed with a clear message and no partial result; a stopped job left nothing"
  ;;
windows)
  # The second file cut into overlapping windows, each a job with the pair's run profile:
  # every alignment of one run shorter than the overlap comes back with the same line.
  sheet cat="$data/pseudocat.fa" pig="$data/pseudopig.fa"
  for opts in "-d 2" "-d 2 -r 1 -l"; do
    out="w_${opts//[ -]/}"
    smk --cores 4 --config out="$out" windows=12000,3000 "options=$opts" ||
      { cat smk.log; fail "snakemake failed ($opts)"; }
    [ "$(ls "$out/windows/pig/w12000_3000/" | grep -c '^win[0-9]')" -eq 9 ] || fail "expected 9 windows"
    # shellcheck disable=SC2086
    vrim "$data/pseudocat.fa" "$data/pseudopig.fa" $opts >single 2>/dev/null
    python3 "$here/window_compare.py" single "$out/pairs/cat__pig.tsv" 3000 ||
      fail "$opts: windowed alignments differ from one run"
    grep -q 'found twice, dropped: [1-9]' "$out/logs/merge/cat__pig.log" ||
      fail "$opts: the overlaps gave no duplicate to remove"
  done
  # Bad settings: an overlap not below the window, a window shorter than a seed, a format
  # the merge does not read; each a one-line message and no result.
  for bad in "windows=3000,3000|must be smaller than the window" \
    "windows=10,0|shorter than the longest seed" \
    "windows=12000,3000 options=--format=paf|only -d 2 results"; do
    settings=${bad%%|*} message=${bad#*|}
    # shellcheck disable=SC2086
    if smk --cores 1 --config out=bad $settings; then fail "accepted $settings"; fi
    grep -q "vrim workflow: .*$message" smk.log || { cat smk.log; fail "no clear message for $settings"; }
  done
  # A truncated profile given to a window job: vrim refuses it with its message.
  head -c 2000 "w_d2/profiles/cat__pig.profile" >cut.profile
  if vrim "$data/pseudocat.fa" w_d2/windows/pig/w12000_3000/win1.fa -d 2 --profile cut.profile \
    >/dev/null 2>err; then fail "a truncated profile was accepted"; fi
  grep -q 'run profile' err || { cat err; fail "no clear message for a truncated profile"; }
  echo "ok: windows equal one run for alignments shorter than the overlap; bad settings refused"
  ;;
formats)
  # Every --format, whole and sharded: the pair's file is the single run's (in its order when
  # the shards rebuild it, else the same lines), with one header; the summary's figures are
  # counted here from the single run, the covered bases by bedtools merge of its -d 2 ranges.
  command -v bedtools >/dev/null && command -v samtools >/dev/null ||
    { echo "SKIP: bedtools or samtools not installed"; exit 0; }
  sheet cat="$data/pseudocat4.fa" pig="$data/pseudopig.fa"
  vrim "$data/pseudocat4.fa" "$data/pseudopig.fa" -d 2 2>/dev/null | grep -v '^#' |
    awk -v OFS='\t' '{ print $1, $7 - 1, $8 }' | sort -k1,1 -k2,2n | bedtools merge |
    awk '{ s += $3 - $2 } END { print s }' >covered
  while IFS='|' read -r fmt ext count_cmd; do
    for shards in 1,1 3,1 2,2; do
      out="f_${ext}_${shards/,/x}_$(echo "$fmt" | tr -c 'a-z0-9' _)"
      smk --cores 4 --config out="$out" shards=$shards "options=--format '$fmt'" ||
        { cat smk.log; fail "snakemake failed (--format $fmt, shards $shards)"; }
      merged="$out/pairs/cat__pig.$ext"
      [ -f "$merged" ] || fail "--format $fmt: no result $merged"
      vrim "$data/pseudocat4.fa" "$data/pseudopig.fa" --format "$fmt" >single 2>/dev/null
      order=$(sed -n 's/^order: //p' "$out/logs/merge/cat__pig.log" 2>/dev/null)
      if [ "$shards" = 1,1 ] || [ "$order" = "single run" ]; then
        cmp -s single "$merged" || fail "--format $fmt shards $shards: not the single run's file"
      else
        diff <(sort single) <(sort "$merged") >/dev/null ||
          fail "--format $fmt shards $shards: lines differ from the single run's"
      fi
      want=$(eval "$count_cmd" <single)
      row=$(awk -F'\t' '$1 == "cat" { print $3, $4 }' "$out/summary.tsv")
      [ "$row" = "$want $(cat covered)" ] ||
        fail "--format $fmt shards $shards: summary says '$row', expected '$want $(cat covered)'"
      [ -s "$out/logs/summary.log" ] || fail "no summary log"
    done
    echo "ok: --format $fmt ($want alignments, $(cat covered) covered bases)"
  done <<'FORMATS'
maf|maf|grep -c '^a '
paf|paf|wc -l
blast6|blast6|wc -l
blast6 qseqid sseqid evalue qstart qend qlen|blast6|wc -l
bed6|bed|wc -l
bedpe|bedpe|wc -l
sam|sam|grep -vc '^@'
FORMATS
  # One MAF header, and a sharded SAM file that samtools sorts, indexes and completes (calmd
  # finds the NM written), with one primary record per query.
  [ "$(grep -c '^##maf' f_maf_3x1_maf_/pairs/cat__pig.maf)" -eq 1 ] || fail "MAF headers"
  sam=f_sam_2x2_sam_/pairs/cat__pig.sam
  samtools sort -o s.bam "$sam" 2>err && samtools index s.bam 2>>err || { cat err; fail "samtools"; }
  samtools calmd s.bam "$data/pseudocat4.fa" 2>err >/dev/null
  ! grep -q 'different NM' err || { cat err; fail "calmd: NM differs"; }
  [ "$(samtools view -c -F 2304 s.bam)" -eq "$(grep -v '^@' "$sam" | cut -f 1 | sort -u | wc -l)" ] ||
    fail "not one primary record per query"
  echo "ok: one MAF header; the sharded SAM file reads in samtools"
  ;;
settings)
  # Bad settings stop before any job with one line naming the cause, no traceback.
  sheet pig="$data/pseudopig.fa" cat="$data/pseudocat4.fa"
  printf 'pig\t%s\nghost\t%s\n' "$data/pseudopig.fa" "$work/none.fa" >missing.tsv
  printf 'pig\t%s\n' "$data/pseudopig.fa" >single.tsv
  for bad in "samples=missing.tsv|missing.tsv:2: sample 'ghost': cannot read" \
    "samples=nosheet.tsv|no such sample sheet" \
    "samples=single.tsv|at least two samples" \
    "threads=0|config: .*" \
    "pairs=some|config: .*some" \
    "options=--format=gff|--format gff is not a vrim format" \
    "shards=2,1 options=--best=1|--best ranks the alignments"; do
    settings=${bad%%|*} message=${bad#*|}
    # shellcheck disable=SC2086
    if snakemake -s "$snakefile" --cores 1 --config out=bad $settings >smk.log 2>&1; then
      fail "accepted $settings"
    fi
    grep -q "^vrim workflow: .*$message" smk.log || { cat smk.log; fail "no clear message for $settings"; }
    ! grep -q Traceback smk.log || { cat smk.log; fail "traceback for $settings"; }
  done
  [ ! -e bad ] || fail "a bad setting left results"
  # An out= folder that the shell would read as a command, or split at its blank: every path
  # is quoted, so the folder is made under that very name and nothing runs.
  for out in 'o$(touch ran_a)' 'my out;touch ran_b' "it's here"; do
    smk --cores 2 --config out="$out" shards=2,1 || { cat smk.log; fail "out=$out: snakemake failed"; }
    [ -f "$out/summary.tsv" ] || fail "out=$out: no summary in the folder of that name"
    check_pairs "$out" tsv "-d 2" >/dev/null
  done
  [ ! -e ran_a ] && [ ! -e ran_b ] || fail "a command in out= was run"
  if smk --cores 1 --config out='o{x}'; then fail "accepted out with braces"; fi
  grep -q "^vrim workflow: out='o{x}': a folder name with braces" smk.log ||
    { cat smk.log; fail "no clear message for out with braces"; }
  echo "ok: bad settings refused with one line each; out= folders quoted in every job"
  ;;
*) fail "unknown case $case_name" ;;
esac
