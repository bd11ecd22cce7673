#!/usr/bin/env bash
# The one-index search of many first-file records under threads: the same stdout, stderr
# (timing masked) and status at 2, 3 and 8 threads as at one. From 3 threads on, the
# records' post-processing (grouping, the extension, filtering, sorting) is done ahead on
# the workers once the pass is over; the cases include the extension, the -O rule, one strand
# and both. lambda_cut12.fa: the lambda genome cut into 12 records.
set -u
bin=$1 data=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$data" || exit 2
mask() { sed -E -e 's/(cpu-time =).*/\1 <masked>/' -e 's/(real-time spent =).*/\1 <masked>/' "$1"; }
fail=0
while read -r args; do
  # shellcheck disable=SC2086
  "$bin" --threads 1 --shared-index on $args >"$out/1.out" 2>"$out/1.err"; echo $? >"$out/1.status"
  if [ "$(grep -vc '^#' "$out/1.out")" -lt 3 ]; then echo "too few alignments: $args"; fail=1; fi
  for t in 2 3 8; do
    # shellcheck disable=SC2086
    "$bin" --threads "$t" --shared-index on $args >"$out/t.out" 2>"$out/t.err"; echo $? >"$out/t.status"
    if ! cmp -s "$out/1.out" "$out/t.out" || ! cmp -s "$out/1.status" "$out/t.status" ||
      ! cmp -s <(mask "$out/1.err") <(mask "$out/t.err"); then
      echo "differs at --threads $t: $args"; fail=1
    fi
  done
done <<'CASES'
lambda_cut12.fa lambda_mut3.fa -d 2
lambda_cut12.fa lambda_mut3.fa --extend-xdrop 100 -d 1
lambda_cut12.fa lambda_mut3.fa --extend-xdrop 60 -r 1 -d 3
lambda_cut12.fa lambda_mut3.fa -O 3 -d 2
lambda_cut12.fa lambda_virus.fa --extend-xdrop 100 -l -d 4
lambda_cut12.fa --extend-xdrop 100 -d 2
CASES
exit $fail
