#!/usr/bin/env bash
# The -O rule under threads: runs whose ungapped threshold is raised (-O 1 and -O 5, both hit
# criteria, one and two files) give the same stdout, stderr (timing masked) and status at
# 2, 3 and 8 threads as at one thread. Each run must raise the threshold at least once; with
# -O 50 the first chains go to the workers before the counts near the limit.
set -u
bin=$1 data=$2
# shellcheck source=same_at_threads.sh
. "$(cd "$(dirname "$0")" && pwd)/same_at_threads.sh"
while read -r args; do
  same_at_threads "$bin" "$args" 2 3 8
  if ! grep -q 'limit reached' "$out/1.err"; then echo "no raise: $args"; fail=1; fi
done <<'CASES'
-O 1 pseudocat.fa pseudopig.fa -d 2
-O 5 pseudocat.fa pseudopig.fa -d 1
-O 5 -c 1 pseudocat.fa pseudopig.fa -d 3
-O 1 -c 1 lambda_virus.fa -d 2
-O 5 -c 1 lambda_virus.fa -d 5
-O 5 -r 0 lambda_virus.fa -d 0
-O 5 -S 1 -r 1 pseudopig.fa pseudocat.fa -d 4
-O 50 pseudocat.fa pseudopig.fa -d 2
-O 50 -c 1 lambda_virus.fa -d 1
CASES
exit $fail
