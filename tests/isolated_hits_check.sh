#!/usr/bin/env bash
# The threaded scan leaves the hits that meet no other hit to the gathering threads: runs of
# scanned sequences long enough to be gathered ahead (self, reverse, several chunks on
# either side, seeds of different spans, -T 0, -O raises, both hit criteria) give the same
# stdout, stderr (timing masked) and status at 3, 4, 8 and 16 threads as at one thread; and
# a generated 1.1 Mb pair, whose diagonal tables are large enough for their sweeps to be
# shared with the gathering threads.
set -u
bin=$1 data=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=same_at_threads.sh
. "$here/same_at_threads.sh"
while read -r args; do
  same_at_threads "$bin" "$args" 3 4 8 16
done <<'CASES'
lambda_virus.fa -d 2
lambda_virus.fa lambda_mut3.fa -d 1
lambda_virus.fa lambda_cut12.fa -d 3 -r 1
pseudocat.fa pseudopig.fa -d 2
pseudopig.fa pseudocat.fa -d 4
pseudopig.fa -d 2
-p ###-#@-##@##,##@#-#,#@@####-----------#### lambda_virus.fa lambda_mut3.fa -d 2
-T 0 lambda_virus.fa -d 0
-O 1 lambda_virus.fa lambda_mut3.fa -d 2
-c 1 lambda_virus.fa lambda_mut3.fa -d 2
-m 40 -i 20 lambda_virus.fa lambda_cut12.fa -d 5
CASES
python3 "$here/../bench/make_records.py" pair 1100000 "$out/P1.fa" "$out/P2.fa" 7 || exit 1
same_at_threads "$bin" "$out/P1.fa $out/P2.fa -d 2" 3 8 16
exit $fail
