#!/usr/bin/env bash
# Builds vrim and compares two soft-masked mammalian fragments bundled with the tests:
# the first file is indexed, the second scanned; results in BLAST-like tabular form.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vrim >/dev/null
./build/vrim tests/data/pseudocat.fa tests/data/pseudopig.fa -d 2
