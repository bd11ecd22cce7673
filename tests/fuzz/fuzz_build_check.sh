#!/usr/bin/env bash
# The two fuzz drivers as committed still build and run: the reader target fuzzes for a few
# seconds, the whole-program driver replays its corpus. Skips (exit 0) without clang++ and
# its libFuzzer runtime.
#   fuzz_build_check.sh WORK_DIR
set -u
work=$1
here=$(cd "$(dirname "$0")" && pwd)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ] || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
  "$cxx" -x c++ -fsanitize=fuzzer - -o "$work.probe" 2>/dev/null; then
  echo "SKIP: clang++ with libFuzzer (clang-14, libclang-rt-14-dev) not installed"
  exit 0
fi
rm -f "$work.probe"
mkdir -p "$work"
CXX_FUZZ=$cxx bash "$here/run_reader_fuzz.sh" 3 "$work/reader" >"$work/reader.log" 2>&1 ||
  { tail -20 "$work/reader.log"; echo "the reader fuzz target failed"; exit 1; }
echo "reader fuzz target: built, $(grep -o 'number_of_executed_units: [0-9]*' "$work/reader.log")"
# replay [seconds] [instances] [work dir]: the first two are unused by a replay.
FUZZ_JOBS=4 CXX_FUZZ=$cxx bash "$here/run_vrim_fuzz.sh" replay 0 0 "$work/vrim" ||
  { echo "the whole-program fuzz driver failed"; exit 1; }
