# Sourced by the thread checks, with data set to the fixture folder: a scratch folder in out
# (removed at exit), the fixture folder as the current one, fail=0, and
#   same_at_threads BIN "ARGS" T...   runs one case at one thread, then at each of the other
#                                     thread counts, and compares stdout, stderr (timing
#                                     masked) and status with the first run; sets fail=1 and
#                                     says which count differs; the first run's outputs stay
#                                     in $out/1.out, $out/1.err
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$data" || exit 2
fail=0
mask() { sed -E -e 's/(cpu-time =).*/\1 <masked>/' -e 's/(real-time spent =).*/\1 <masked>/' "$1"; }
same_at_threads() {
  local bin=$1 args=$2 t
  shift 2
  # shellcheck disable=SC2086
  "$bin" --threads 1 $args >"$out/1.out" 2>"$out/1.err"; echo $? >"$out/1.status"
  for t in "$@"; do
    # shellcheck disable=SC2086
    "$bin" --threads "$t" $args >"$out/t.out" 2>"$out/t.err"; echo $? >"$out/t.status"
    if ! cmp -s "$out/1.out" "$out/t.out" || ! cmp -s "$out/1.status" "$out/t.status" ||
      ! cmp -s <(mask "$out/1.err") <(mask "$out/t.err"); then
      echo "differs at --threads $t: $args"; fail=1
    fi
  done
}
