#!/usr/bin/env bash
# Builds the whole-program fuzz driver with AFL++ (afl-clang-fast++, ASan, UBSan) and runs
# parallel afl-fuzz instances on it. Not part of the normal build.
#   tests/fuzz/run_vrim_fuzz.sh [seconds] [instances] [work dir]
# seconds (default 900) is the run time of each instance; instances defaults to 2; the work
# dir (default /tmp/vrim_afl) receives the binary (vrim_fuzz), the corpus and the findings
# (out/<instance>/crashes, out/<instance>/hangs). "build" as first argument only builds;
# "replay" builds and runs the driver once on each input of tests/fuzz/vrim_corpus (any
# compiler: without AFL++, clang++ with ASan and UBSan, as the build check of the suite does).
# Each input is one file: the first line holds options, then a FASTA part, optionally a
# second one after a line holding "=" (see vrim_fuzz_main.cpp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=run
case "${1:-}" in build | replay) mode=$1; shift ;; esac
secs=${1:-900}
jobs=${2:-2}
work=${3:-/tmp/vrim_afl}
mkdir -p "$work/obj" "$work/in" "$work/out"
export AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1
cxx=${AFL_CXX:-afl-clang-fast++}
version=$(sed -n 's/^project(vrim VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fno-sanitize-recover=undefined
       -DVRIM_NO_POOL "-DVRIM_VERSION=\"$version\"" -I "$root/src")
if [ "$mode" != run ] && ! command -v "$cxx" >/dev/null; then
  cxx=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}
  flags+=(-fsanitize=address,undefined)
fi
objs=()
# An object is rebuilt when its source is newer; any change of a header rebuilds them all.
headers=$(cat "$root"/src/*/*.h | md5sum | cut -d' ' -f1)
if [ "$(cat "$work/obj/headers.md5" 2>/dev/null)" != "$headers" ]; then
  rm -f "$work"/obj/*.o
  echo "$headers" >"$work/obj/headers.md5"
fi
for src in "$root"/src/*/*.cpp "$here/vrim_fuzz_main.cpp"; do
  obj="$work/obj/$(basename "$(dirname "$src")")_$(basename "${src%.cpp}").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then "$cxx" "${flags[@]}" -c "$src" -o "$obj" & fi
  objs+=("$obj")
  while [ "$(jobs -r | wc -l)" -ge "${FUZZ_JOBS:-8}" ]; do wait -n; done
done
wait
"$cxx" "${flags[@]}" "${objs[@]}" -lz -pthread -o "$work/vrim_fuzz"
[ "$mode" = build ] && exit 0
if [ "$mode" = replay ]; then
  export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1
  for f in "$here"/vrim_corpus/*; do "$work/vrim_fuzz" "$f" >/dev/null 2>&1 || [ $? -lt 128 ] ||
    { echo "vrim_fuzz failed on $f"; exit 1; }; done
  echo "vrim_fuzz: $(ls "$here"/vrim_corpus | wc -l) corpus inputs replayed"
  exit 0
fi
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
