#!/usr/bin/env bash
# Builds the multi-FASTA reader fuzz target with clang (libFuzzer, ASan, UBSan) and runs it.
#   tests/fuzz/run_reader_fuzz.sh [seconds] [work dir]
# seconds defaults to 600; the work dir (default /tmp/vrim_reader_fuzz) receives the binary,
# the corpus and any crash input (crash-*). The regression inputs of tests/fuzz/reader_corpus
# are replayed first. Needs clang-14 with libclang-rt-14-dev and zlib (zlib1g-dev).
set -euo pipefail
secs=${1:-600}
work=${2:-/tmp/vrim_reader_fuzz}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}
mkdir -p "$work/corpus" "$work/artifacts"
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root/src" \
  "$here/reader_fuzz.cpp" "$root"/src/sequence/*.cpp "$root"/src/base/*.cpp \
  -lz -pthread -o "$work/reader_fuzz"
# Seeds: the regression inputs and the heads of the test fixtures.
if [ -d "$here/reader_corpus" ]; then cp -n "$here/reader_corpus"/* "$work/corpus/" 2>/dev/null || true; fi
for f in "$root"/tests/data/*.fa; do head -c 2048 "$f" > "$work/corpus/seed_$(basename "$f")"; done
printf '>a\n>b\nAC GT\r\nNNu\n' > "$work/corpus/seed_small"
printf '@r1 x\nACGT\n+\nIIII\n@r2\nAC\nGT\n+r2\n!!\n##\n' > "$work/corpus/seed_fastq"
printf '>g\nACGTTGCA\n' | gzip -c > "$work/corpus/seed_gzip"
if [ -d "$here/reader_corpus" ] && [ -n "$(ls -A "$here/reader_corpus")" ]; then
  "$work/reader_fuzz" "$here"/reader_corpus/*
fi
exec "$work/reader_fuzz" -max_total_time="$secs" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
