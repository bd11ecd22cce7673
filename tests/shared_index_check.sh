#!/usr/bin/env bash
# The one-index search of many first-file records under threads: the same stdout, stderr
# (timing masked) and status at 2, 3 and 8 threads as at one. From 3 threads on, the
# records' post-processing (grouping, the extension, filtering, sorting) is done ahead on
# the workers once the pass is over; the cases include the extension, the -O rule, one strand
# and both. lambda_cut12.fa: the lambda genome cut into 12 records.
set -u
bin=$1 data=$2
# shellcheck source=same_at_threads.sh
. "$(cd "$(dirname "$0")" && pwd)/same_at_threads.sh"
while read -r args; do
  same_at_threads "$bin" "--shared-index on $args" 2 3 8
  if [ "$(grep -vc '^#' "$out/1.out")" -lt 3 ]; then echo "too few alignments: $args"; fail=1; fi
done <<'CASES'
lambda_cut12.fa lambda_mut3.fa -d 2
lambda_cut12.fa lambda_mut3.fa --extend-xdrop 100 -d 1
lambda_cut12.fa lambda_mut3.fa --extend-xdrop 60 -r 1 -d 3
lambda_cut12.fa lambda_mut3.fa -O 3 -d 2
lambda_cut12.fa lambda_virus.fa --extend-xdrop 100 -l -d 4
lambda_cut12.fa --extend-xdrop 100 -d 2
CASES
mask_to() { mask "$1" >"$2"; }
# off ARGS...: the search of one record at a time, at one thread, in off.out and off.masked.
off() {
  "$bin" --threads 1 --shared-index off "$@" >"$out/off.out" 2>"$out/off.err"
  mask_to "$out/off.err" "$out/off.masked"
}
# same_as_off MODE "THREADS" ARGS...: --shared-index MODE at each thread count gives the bytes
# of the last off run.
same_as_off() {
  local mode=$1 threads=$2 t
  shift 2
  for t in $threads; do
    "$bin" --threads "$t" --shared-index "$mode" "$@" >"$out/on.out" 2>"$out/on.err"
    mask_to "$out/on.err" "$out/on.masked"
    if ! cmp -s "$out/off.out" "$out/on.out" || ! cmp -s "$out/off.masked" "$out/on.masked"; then
      echo "--shared-index $mode differs from one record at a time at --threads $t: $*"
      fail=1
    fi
  done
}
raised() { grep -q 'limit reached' "$out/off.err" || { echo "no raise: $*"; fail=1; }; }
# The -O rule raising the thresholds of records other than the pass's first (their raises
# are written in their turn, and a class filling up during the pass starts a new pass): the
# same bytes as the search of one record at a time.
for args in "-O 2 -d 2" "-O 5 -d 1" "-O 40 -r 1 -d 3" "-O 3 -c 1 -d 2"; do
  # shellcheck disable=SC2086
  off lambda_cut12.fa lambda_mut3.fa $args
  raised "$args"
  # shellcheck disable=SC2086
  same_as_off on "1 8" lambda_cut12.fa lambda_mut3.fa $args
done
# Many records, so that the search is several passes of a share of them: lambda cut into 240
# records of about 200 letters (and its reverse complement's start repeated), against
# itself and against a diverged copy; -O raises within and across passes, and refusals.
awk '/^>/ { next } { seq = seq $0 } END {
  for (i = 0; i * 200 < length(seq); ++i) printf(">r%d\n%s\n", i, substr(seq, i * 200 + 1, 200))
  for (i = 0; i < 40; ++i) printf(">d%d\n%s\n", i, substr(seq, (i % 8) * 200 + 1, 200))
}' lambda_virus.fa >"$out/many.fa"
for args in "$out/many.fa -O 2 -d 2" "$out/many.fa -O 30 -d 2" "$out/many.fa lambda_mut3.fa -O 4 -d 1"; do
  # shellcheck disable=SC2086
  off $args
  raised "$args"
  # shellcheck disable=SC2086
  same_as_off on "1 2 8" $args
done
# The second file's index: every record searched in its turn with its hits from one index of
# the second file gives the bytes of its own search, -O raises included, at every thread count.
for args in "lambda_mut3.fa -d 2" "lambda_mut3.fa -O 2 -d 2" "lambda_mut3.fa -O 40 -r 1 -d 3" \
  "lambda_virus.fa --extend-xdrop 100 -l -d 4" "-d 2" "lambda_mut3.fa -O 3 -c 1 -d 1"; do
  # shellcheck disable=SC2086
  off lambda_cut12.fa $args
  if ! grep -qv '^#' "$out/off.out"; then echo "no alignment: $args"; fail=1; fi
  # shellcheck disable=SC2086
  same_as_off second "1 3 8" lambda_cut12.fa $args
done
exit $fail
