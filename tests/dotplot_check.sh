#!/usr/bin/env bash
# The dot plot: vrim --dotplot on a few inputs; the SVG must parse (Python's xml) and hold one
# segment per alignment of the run's -d 3 table, forward ones in the "fwd" path and reverse
# ones in the "rev" path, every point inside the plot; with --dotplot-min-length only the long
# ones, and the files named without folders. With chromium installed the SVG is
# also rendered to a PNG (dotplot_render.sh).
# Usage: dotplot_check.sh <vrim binary> <fixture folder>
set -u
bin=$(realpath "$1") data=$2
here=$(dirname "$(realpath "$0")")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$data" || exit 2
fail=0
while read -r name first second opts; do
  # shellcheck disable=SC2086
  "$bin" "$first" "$second" $opts -d 3 --dotplot "$out/$name.svg" >"$out/$name.tab" 2>/dev/null ||
    { echo "$name: vrim failed"; fail=1; continue; }
  python3 - "$out/$name.svg" "$out/$name.tab" <<'PY' || fail=1
import re, sys, xml.etree.ElementTree as ET
svg, tab = sys.argv[1:3]
rows = [l.split("\t") for l in open(tab) if not l.startswith("#")]
want = {"fwd": sum(r[6] == "f" for r in rows), "rev": sum(r[6] == "r" for r in rows)}
ns = "{http://www.w3.org/2000/svg}"
root = ET.parse(svg).getroot()
got = {}
for p in root.iter(ns + "path"):
    cls = p.get("class")
    if cls in want:
        segs = re.findall(r"M([-\d.]+) ([-\d.]+)L([-\d.]+) ([-\d.]+)", p.get("d"))
        got[cls] = len(segs)
        for s in segs:
            x1, y1, x2, y2 = map(float, s)
            assert 190 <= min(x1, x2) and max(x1, x2) <= 1190.01, s
            assert 40 <= min(y1, y2) and max(y1, y2) <= 1040.01, s
            # forward segments rise to the right, reverse ones fall
            assert (x2 >= x1) if cls == "fwd" else (x2 <= x1), s
if got != want or not rows:
    sys.exit("%s: segments %s, alignments %s" % (svg, got, want))
print("%s: %d segments for %d alignments" % (svg.rsplit("/", 1)[-1], sum(got.values()), len(rows)))
PY
  [ -x "$(command -v chromium)" ] && { bash "$here/dotplot_render.sh" "$out/$name.svg" "$out/$name.png" || fail=1; }
done <<'CASES'
pair pseudocat.fa pseudopig.fa
chunks chunks10.fa chunks11.fa
self lambda_virus.fa lambda_virus.fa
CASES
# --dotplot-min-length: only the alignments of at least that many columns (blast6's length)
# are drawn, on their strand's path; the axes and the legend name the files without folders.
"$bin" "$PWD/pseudocat.fa" "$PWD/pseudopig.fa" --format "blast6 length sstrand" \
  --dotplot "$out/min.svg" --dotplot-min-length 300 >"$out/min.tsv" 2>/dev/null ||
  { echo "min: vrim failed"; fail=1; }
python3 - "$out/min.svg" "$out/min.tsv" <<'PY' || fail=1
import re, sys, xml.etree.ElementTree as ET
svg, tsv = sys.argv[1:3]
rows = [l.split() for l in open(tsv)]
want = {"fwd": sum(int(n) >= 300 and s == "plus" for n, s in rows),
        "rev": sum(int(n) >= 300 and s == "minus" for n, s in rows)}
ns = "{http://www.w3.org/2000/svg}"
root = ET.parse(svg).getroot()
got = {p.get("class"): len(re.findall("M", p.get("d"))) for p in root.iter(ns + "path")
       if p.get("class") in want}
texts = ["".join(t.itertext()) for g in root.iter(ns + "g") if g.get("class") in ("axes", "legend")
         for t in g.iter(ns + "text")]
if got != want or sum(want.values()) in (0, len(rows)):
    sys.exit("min: segments %s, alignments of 300 columns or more %s of %d" % (got, want, len(rows)))
if "pseudocat.fa" not in texts or "pseudopig.fa" not in texts or any("/" in t for t in texts):
    sys.exit("min: axis and legend texts %s" % texts)
print("min: %d of %d alignments drawn; axes %s" % (sum(got.values()), len(rows), texts[:2]))
PY
exit $fail
