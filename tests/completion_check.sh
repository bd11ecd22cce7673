#!/usr/bin/env bash
# The bash completion: every long option `vrim -h` lists is offered after "--", the values
# of --format, --names, --preset and -d (none after --scout), and FASTA/FASTQ files (not others) for the inputs.
# Usage: completion_check.sh <vrim binary> <fixture folder>
set -u
bin=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
touch a.fa b.fq.gz notes.txt
mkdir sub
# shellcheck source=/dev/null
source "$here/../completion/vrim.bash"
fail=0
complete_words() {  # the words of a command line, the last one being completed
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _vrim
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() {
  local want=$1 got
  shift
  got=$(complete_words "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$*' completes to '$got', expected '$want'"
    fail=1
  fi
}
expect "bed6 bedpe blast6 " "$bin" --format b
expect "bed6 bedpe blast6 " "$bin" --format=b
expect "bed6 bedpe blast6 " "$bin" --format = b
expect "auto first off on second " "$bin" --shared-index =
expect "full word " "$bin" --names ""
expect "4 " "$bin" -d 4
expect "fast " "$bin" --preset f
expect "fast genome sensitive " "$bin" --preset=
expect " " "$bin" --scout "#"
expect "a.fa b.fq.gz sub " "$bin" ""
expect "--best " "$bin" --be
longs=$("$bin" -h | sed -n 's/^      \(--[a-z][a-z-]*\).*/\1/p' | sort | tr '\n' ' ')
expect "$longs" "$bin" --
[ -n "$longs" ] || { echo "FAIL: no long option in vrim -h"; fail=1; }
[ $fail -eq 0 ] && echo "completion: $(echo "$longs" | wc -w) long options, values and inputs"
exit $fail
