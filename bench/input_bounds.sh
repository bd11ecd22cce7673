#!/usr/bin/env bash
# Inputs that cost far more than their letters: time and peak memory of vrim (OLD=binary for
# the one to compare with) and of minimap2 beside it, when installed.
#   - 10^6 one-letter records as the first file, against lambda (a run with no work);
#   - 10^6 records of 20 random letters (fixed seed), each long enough to be indexed, as the
#     first file against lambda: the one-index pass with a million slots and pairs;
#   - an endless stream (`yes ACGT` as the second file): vrim stops at 2^31 - 1 letters;
#   - a gzip bomb (4 GB of 'A' lines in about 48 MB): the same bound.
#   bench/input_bounds.sh NEW [OLD]      (DATA: the folder of lambda_virus.fa; CASES: some of
#                                         "tiny tiny20 endless bomb", default all)
set -euo pipefail
new=$1 old=${2:-}
data=${DATA:-/work/shared/data}
cases=" ${CASES:-tiny tiny20 endless bomb} "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -c '
import random, sys
with open(sys.argv[1], "w") as f:
    for i in range(1000000):
        f.write(">r%d\nA\n" % i)
rng = random.Random(1)
with open(sys.argv[2], "w") as f:
    for i in range(1000000):
        f.write(">r%d\n%s\n" % (i, "".join(rng.choice("ACGT") for _ in range(20))))' \
  "$work/tiny.fa" "$work/tiny20.fa"
# yes ends by SIGPIPE once head has its bytes.
if [[ $cases == *" bomb "* ]]; then
  { yes AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA || true; } |
    head -c 4000000000 | gzip -1 >"$work/bomb.fa.gz"
fi
measure() {  # case label command...
  local label=$2
  [[ $cases == *" $1 "* ]] || return 0
  shift 2
  /usr/bin/time -f "$label: %e s, %M KB, status %x" "$@" >/dev/null 2>"$work/err" || true
  tail -1 "$work/err"
}
for bin in $new $old; do
  measure tiny "$bin tiny records" "$bin" "$work/tiny.fa" "$data/lambda_virus.fa" -d 2
  measure tiny20 "$bin 20-letter records" "$bin" "$work/tiny20.fa" "$data/lambda_virus.fa" -d 2
  measure endless "$bin endless" sh -c "yes ACGT | '$bin' '$data/lambda_virus.fa' - -d 2"
  measure bomb "$bin bomb" "$bin" "$data/lambda_virus.fa" "$work/bomb.fa.gz" -d 2
done
if command -v minimap2 >/dev/null; then
  measure tiny "minimap2 tiny records" minimap2 "$data/lambda_virus.fa" "$work/tiny.fa"
  measure tiny20 "minimap2 20-letter records" minimap2 "$data/lambda_virus.fa" "$work/tiny20.fa"
fi
