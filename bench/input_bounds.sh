#!/usr/bin/env bash
# Inputs that cost far more than their letters: time and peak memory of vrim (OLD=binary for
# the one to compare with) and of minimap2 beside it, when installed.
#   - 10^6 one-letter records as the first file, against lambda (a run with no work);
#   - an endless stream (`yes ACGT` as the second file): vrim stops at 2^31 - 1 letters;
#   - a gzip bomb (4 GB of 'A' lines in about 48 MB): the same bound.
#   bench/input_bounds.sh NEW [OLD]      (DATA: the folder of lambda_virus.fa)
set -euo pipefail
new=$1 old=${2:-}
data=${DATA:-/work/shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -c '
import sys
with open(sys.argv[1], "w") as f:
    for i in range(1000000):
        f.write(">r%d\nA\n" % i)' "$work/tiny.fa"
# yes ends by SIGPIPE once head has its bytes.
{ yes AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA || true; } | head -c 4000000000 |
  gzip -1 >"$work/bomb.fa.gz"
measure() {  # label command...
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s, %M KB, status %x" "$@" >/dev/null 2>"$work/err" || true
  tail -1 "$work/err"
}
for bin in $new $old; do
  measure "$bin tiny records" "$bin" "$work/tiny.fa" "$data/lambda_virus.fa" -d 2
  measure "$bin endless" sh -c "yes ACGT | '$bin' '$data/lambda_virus.fa' - -d 2"
  measure "$bin bomb" "$bin" "$data/lambda_virus.fa" "$work/bomb.fa.gz" -d 2
done
if command -v minimap2 >/dev/null; then
  measure "minimap2 tiny records" minimap2 "$data/lambda_virus.fa" "$work/tiny.fa"
fi
