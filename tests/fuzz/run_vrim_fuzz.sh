#!/usr/bin/env bash
# Builds the whole-program fuzz driver with AFL++ (afl-clang-fast++, ASan, UBSan) and runs
# parallel afl-fuzz instances on it. Not part of the normal build.
#   tests/fuzz/run_vrim_fuzz.sh [seconds] [instances] [work dir]
# seconds (default 900) is the run time of each instance; instances defaults to 2; the work
# dir (default /tmp/vrim_afl) receives the binary (vrim_fuzz), the corpus and the findings
# (out/<instance>/crashes, out/<instance>/hangs). "build" as first argument only builds.
# Each input is one file: the first line holds options, then a FASTA part, optionally a
# second one after a line holding "=" (see vrim_fuzz_main.cpp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=run
if [ "${1:-}" = build ]; then mode=build; shift; fi
secs=${1:-900}
jobs=${2:-2}
work=${3:-/tmp/vrim_afl}
mkdir -p "$work/obj" "$work/in" "$work/out"
export AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1
cxx=${AFL_CXX:-afl-clang-fast++}
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fno-sanitize-recover=undefined
       -DVRIM_NO_POOL -I "$root/src")
objs=()
for src in "$root"/src/*/*.cpp "$here/vrim_fuzz_main.cpp"; do
  obj="$work/obj/$(basename "$(dirname "$src")")_$(basename "${src%.cpp}").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then "$cxx" "${flags[@]}" -c "$src" -o "$obj" & fi
  objs+=("$obj")
  while [ "$(jobs -r | wc -l)" -ge 8 ]; do wait -n; done
done
wait
"$cxx" "${flags[@]}" "${objs[@]}" -o "$work/vrim_fuzz"
[ "$mode" = build ] && exit 0
cp -n "$here"/vrim_corpus/* "$work/in/" 2>/dev/null || true
export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
pids=()
for i in $(seq 1 "$jobs"); do
  role=-S; [ "$i" = 1 ] && role=-M
  # afl-fuzz stops itself after secs of fuzzing; the outer limit also leaves time for the
  # dry run of a large starting corpus.
  timeout "$((2 * secs + 1200))" afl-fuzz $role "f$i" -i "$work/in" -o "$work/out" -m none -t 1000 \
    -V "$secs" -- "$work/vrim_fuzz" @@ >"$work/f$i.log" 2>&1 &
  pids+=($!)
done
wait "${pids[@]}" || true
for d in "$work"/out/*/; do
  echo "$(basename "$d"): $(ls "$d/crashes" 2>/dev/null | grep -vc README || true) crashes," \
    "$(ls "$d/hangs" 2>/dev/null | wc -l) hangs"
done
