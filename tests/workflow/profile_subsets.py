#!/usr/bin/env python3
"""A run on a subset of the records with the whole files' run profile keeps exactly the
alignments, scores, E-values and statistics the whole run reports for those records.

usage: profile_subsets.py VRIM DATA_DIR WORK_DIR
For every option set below, the whole pair is run once; its alignments are attributed to
their record pair through a -d 2 run with the same options (one line per alignment, same
order). Subsets of the first and of the second file are then run with the profile and must
give the whole run's alignments of those record pairs, in the same order, and the same
matrix, lambda and K in the report. Without the profile the same subset must differ (the
check would otherwise prove nothing).
"""
import os
import subprocess
import sys

VRIM, DATA, WORK = sys.argv[1:4]
FIRST, SECOND = os.path.join(DATA, "pseudopig.fa"), os.path.join(DATA, "pseudocat4.fa")
OPTION_SETS = [
    ["-d", "0"], ["-d", "1"], ["-d", "2"], ["-d", "3"], ["-d", "4"], ["-d", "5"],
    ["-d", "2", "-s", "30"], ["-d", "2", "-s", "1"], ["-d", "2", "-s", "82", "-r", "1"],
    ["-d", "4", "-s", "44", "-E", "0.01"], ["-d", "2", "-c", "1", "-r", "0"],
]
SUBSETS = [([1], [2, 3]), ([0, 2], [3]), ([0, 1, 2], [0, 2]), ([2], [0, 1, 2, 3])]
failures = []


def run(args):
    p = subprocess.run([VRIM] + args, capture_output=True, text=True, errors="replace")
    if p.returncode != 0:
        sys.exit(f"vrim {' '.join(args)} failed ({p.returncode}): {p.stderr[-500:]}")
    return p.stdout, p.stderr


def records(path):
    recs, cur = [], None
    for line in open(path):
        if line.startswith(">"):
            cur = [line]
            recs.append(cur)
        else:
            cur.append(line)
    return recs


def write_subset(path, recs, keep):
    with open(path, "w") as f:
        for i in keep:
            f.writelines(recs[i])


def units(text, display):
    """The alignments of a result: one line each, a block of lines for -d 1; headers and
    BED/PSL track lines are structure, not alignments."""
    out = []
    for line in text.splitlines(keepends=True):
        if display == 1 and not line.startswith("*(") and out:
            out[-1] += line
        elif line.startswith("#") or line.startswith("track "):
            continue
        else:
            out.append(line)
    return out


def report_figures(err):
    """The matrix lines and lambda, K of the run report."""
    return [l for l in err.splitlines() if l.startswith("\t") or l.startswith("  lambda")
            or l.startswith("  K ")]


def names(recs, keep):
    return {r[0][1:].rstrip("\r\n").replace(" ", "_") for i, r in enumerate(recs) if i in keep}


def main():
    os.makedirs(WORK, exist_ok=True)
    r1, r2 = records(FIRST), records(SECOND)
    for opts in OPTION_SETS:
        display = int(opts[opts.index("-d") + 1])
        tag = "_".join(o.strip("-") for o in opts)
        profile = os.path.join(WORK, f"{tag}.prof")
        whole_out, whole_err = run([FIRST, SECOND] + opts)
        d2_opts = opts[:opts.index("-d")] + ["-d", "2"] + opts[opts.index("-d") + 2:]
        tags = [tuple(l.split("\t")[:2]) for l in units(run([FIRST, SECOND] + d2_opts)[0], 2)]
        whole = units(whole_out, display)
        assert len(tags) == len(whole), (opts, len(tags), len(whole))
        run([FIRST, SECOND] + opts + ["--save-profile", profile])
        for keep1, keep2 in SUBSETS:
            n1, n2 = names(r1, keep1), names(r2, keep2)
            f1, f2 = os.path.join(WORK, "sub1.fa"), os.path.join(WORK, "sub2.fa")
            write_subset(f1, r1, keep1)
            write_subset(f2, r2, keep2)
            expected = [u for u, t in zip(whole, tags) if t[0] in n1 and t[1] in n2]
            out, err = run([f1, f2] + opts + ["--profile", profile])
            got = units(out, display)
            case = f"{' '.join(opts)} first {keep1} second {keep2}"
            if got != expected:
                failures.append(f"{case}: {len(got)} alignments, expected {len(expected)}")
            if report_figures(err) != report_figures(whole_err):
                failures.append(f"{case}: report figures differ")
            if "  run profile : " not in err:
                failures.append(f"{case}: the report does not name the profile")
            if expected and units(run([f1, f2] + opts)[0], display) == expected:
                failures.append(f"{case}: without the profile the subset gives the same lines")
        print(f"ok: {' '.join(opts)} ({len(whole)} alignments)")
    # The -O limit couples the records of a run: a profile run then says so.
    run([FIRST, SECOND, "-O", "1", "--save-profile", os.path.join(WORK, "O.prof")])
    _, err = run([FIRST, SECOND, "-O", "1", "--profile", os.path.join(WORK, "O.prof")])
    if "the -O limit was reached: with a run profile" not in err:
        failures.append("-O 1: no warning about the limit")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
