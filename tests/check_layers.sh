#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a stage that its own stage does not link:
# dependencies point one way, the way data flows (base, sequence, stats and seed, search,
# assembly, post, output, main).
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

# The stages each stage may include, itself included.
declare -A allowed=(
  [base]="base"
  [sequence]="base sequence"
  [stats]="base sequence stats"
  [seed]="base sequence seed"
  [search]="base sequence stats seed search"
  [assembly]="base sequence stats seed search assembly"
  [post]="base sequence stats seed search assembly post"
  [output]="base sequence stats seed search assembly post output"
  [main]="base sequence stats seed search assembly post output main"
)

status=0
for dir in "$src"/*/; do
  stage=$(basename "$dir")
  if [ -z "${allowed[$stage]+x}" ]; then
    echo "unknown stage folder: $stage" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' <<<"$text")
    [ -n "$target" ] || continue
    if [[ " ${allowed[$stage]} " != *" $target "* ]]; then
      echo "$file:$line: $stage includes a header of $target: $text" >&2
      status=1
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
exit $status
