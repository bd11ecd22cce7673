#!/usr/bin/env bash
# `cmake --install` of a build folder into a fresh prefix: the program, its gzipped man page
# (which man renders) and the copyright file with the MIT licence; the installed program
# prints the version. Arguments: <build folder> <scratch folder> [emulator...].
set -euo pipefail
build=$1 scratch=$2
shift 2
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/usr" >/dev/null
fail=0
for f in bin/vrim share/man/man1/vrim.1.gz share/doc/vrim/copyright share/doc/vrim/NEWS.md; do
  [ -f "$scratch/usr/$f" ] || { echo "missing: usr/$f"; fail=1; }
done
[ $fail -eq 0 ] || exit 1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
got=$("$@" "$scratch/usr/bin/vrim" -v)
[ "$got" = "version $version" ] || { echo "vrim -v: '$got', expected 'version $version'"; exit 1; }
grep -q '^License: Expat$' "$scratch/usr/share/doc/vrim/copyright" &&
  grep -q 'Permission is hereby granted' "$scratch/usr/share/doc/vrim/copyright" ||
  { echo "copyright: no Expat (MIT) licence text"; exit 1; }
if command -v man >/dev/null; then
  man -l "$scratch/usr/share/man/man1/vrim.1.gz" 2>/dev/null | grep -q 'Extensions\|EXTENSIONS' ||
    { echo "man -l: no extensions section in the installed page"; exit 1; }
fi
echo "installed: bin/vrim (version $version), the man page, the copyright file, NEWS.md"
