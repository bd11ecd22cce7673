#!/usr/bin/env bash
# Runs one end-to-end case: vrim with the arguments of <case>/cmd, from the fixture folder,
# then compares stdout, stderr (CPU and real-time figures masked) and the exit status with
# <case>/stdout, <case>/stderr and <case>/status. A missing expected file is not compared.
# Standard input is /dev/null, or the bytes of <case>/stdin through a pipe when it exists; a
# file <case>/timeout holds the seconds after which the run is killed (default 300). A fourth
# argument N runs the case with --threads N in front of its arguments: every thread count
# must give the same bytes.
set -u
bin=$1 case=$2 data=$3 threads=${4:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$data" || exit 2
# cmd holds the argument list as shell words, relative to the fixture folder.
eval "set -- $(cat "$case/cmd")"
[ -n "$threads" ] && set -- --threads "$threads" "$@"
limit=300
[ -f "$case/timeout" ] && limit=$(cat "$case/timeout")
if [ -f "$case/stdin" ]; then
  cat "$case/stdin" | timeout -s KILL "$limit" "$bin" "$@" >"$out/stdout" 2>"$out/stderr.raw"
else
  timeout -s KILL "$limit" "$bin" "$@" >"$out/stdout" 2>"$out/stderr.raw" </dev/null
fi
echo $? >"$out/status"
sed -E -e 's/(cpu-time =).*/\1 <masked>/' -e 's/(real-time spent =).*/\1 <masked>/' \
  "$out/stderr.raw" >"$out/stderr"
# The usage text ends with the block of long-only options, kept once in extensions.txt, and
# -h adds the examples of examples.txt: a line "@EXTENSIONS@" or "@EXAMPLES@" of an expected
# file stands for that block.
ext="$(dirname "$0")/e2e/extensions.txt"
examples="$(dirname "$0")/e2e/examples.txt"
for f in stdout stderr status; do
  [ -f "$case/$f" ] || continue
  awk -v ext="$ext" -v examples="$examples" '
    $0 == "@EXTENSIONS@" { while ((getline l < ext) > 0) print l; next }
    $0 == "@EXAMPLES@" { while ((getline l < examples) > 0) print l; next }
    { print }' "$case/$f" >"$out/$f.expected"
done
fail=0
for f in stdout stderr status; do
  if [ -f "$case/$f" ] && ! diff -u "$out/$f.expected" "$out/$f" >"$out/$f.diff"; then
    echo "--- $f differs:"; head -40 "$out/$f.diff"; fail=1
  fi
done
exit $fail
