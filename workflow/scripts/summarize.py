#!/usr/bin/env python3
"""Writes the summary table of a workflow run: one line per pair.

Called from the Snakefile's summary rule. Columns: first, second, alignments, covered bases
(letters of the first genome inside at least one alignment: the union of the alignments'
first-file ranges; NA when the format names no first-file record and the first genome has
several), best E-value (NA when the format shows none or there is no alignment), time
(seconds: the sum of the pair's vrim jobs), jobs, and whether any job reached the -O limit.
"""
import re
import sys

import vrimwf

POSITIONS = re.compile(r"^\*\((\d+)-(\d+)\)\((\d+)-(\d+)\) Ev: (\S+) s: ")
D1_NAMES = re.compile(r'^\* "(.*?)" \(\d+ bp\) / "')
CIGAR_REF = re.compile(r"(\d+)([MDN=X])")


def tag(fields, key):
    for f in fields:
        if f.startswith(key):
            return float(f[len(key):])
    return None


def first_range(a, b):
    """0-based, end excluded, from a 1-based inclusive range given either way round."""
    return min(a, b) - 1, max(a, b)


def table_alignment(fmt, c, fields):
    """(first-file name or None, start, end, E-value or None) of one line of a table format."""
    if fmt == "d2":
        return (c[0],) + first_range(int(c[6]), int(c[7])) + (float(c[10]),)
    if fmt == "d3":
        return (None,) + first_range(int(c[0]), int(c[1])) + (float(c[8]),)
    if fmt == "d4":
        return c[0], int(c[1]), int(c[2]), float(c[7])
    if fmt == "d5":
        return c[9], int(c[11]), int(c[12]), None
    if fmt in ("bed6", "bedpe"):
        return c[0], int(c[1]), int(c[2]), None
    if fmt == "paf":
        return c[5], int(c[7]), int(c[8]), tag(c[12:], "ZE:f:")
    if fmt == "sam":
        span = sum(int(n) for n, _ in CIGAR_REF.findall(c[5]))
        return c[2], int(c[3]) - 1, int(c[3]) - 1 + span, tag(c[11:], "ZE:f:")
    # blast6, with the standard or the named columns
    col = {name: k for k, name in reversed(list(enumerate(fields or vrimwf.BLAST6_STD)))}
    name = c[col["qseqid"]] if "qseqid" in col else None
    ev = float(c[col["evalue"]]) if "evalue" in col else None
    if "qstart" in col and "qend" in col:
        return (name,) + first_range(int(c[col["qstart"]]), int(c[col["qend"]])) + (ev,)
    return name, None, None, ev


def alignments(path, fmt, fields=None):
    """Yields (first-file name or None, start, end, E-value or None) of each alignment of a
    result file; start and end are None when the format does not give them."""
    with open(path, encoding="latin-1") as f:
        lines = iter(f)
        for line in lines:
            if fmt in ("d0", "d1"):
                m = POSITIONS.match(line)
                if not m:
                    continue
                start, end = first_range(int(m.group(1)), int(m.group(2)))
                name = None
                if fmt == "d1":
                    n = D1_NAMES.match(next(lines, ""))
                    name = n.group(1) if n else None
                yield name, start, end, float(m.group(5))
            elif fmt == "maf":
                if not line.startswith("a "):
                    continue
                ev = float(line.split("E=")[1].split()[0]) if "E=" in line else None
                s = next(lines).split()
                yield s[1], int(s[2]), int(s[2]) + int(s[3]), ev
            else:
                if line.startswith(("#", "track ", "@")) or not line.strip():
                    continue
                yield table_alignment(fmt, line.rstrip("\n").split("\t"), fields)


def union_length(ranges):
    total, reach = 0, None
    for start, end in sorted(ranges):
        if reach is None or start > reach:
            total += end - start
            reach = end
        elif end > reach:
            total += end - reach
            reach = end
    return total


def figures(path, fmt, fields, first_records):
    """(count, covered first-file letters or None, best E-value or None) of a result file.
    first_records() gives the number of records of the first genome."""
    count, best, by_name, unknown = 0, None, {}, False
    for name, start, end, ev in alignments(path, fmt, fields):
        count += 1
        if start is None:
            unknown = True
        else:
            by_name.setdefault(name, []).append((start, end))
        if ev is not None and (best is None or ev < best):
            best = ev
    if unknown or (None in by_name and first_records() > 1):
        return count, None, best
    return count, sum(union_length(r) for r in by_name.values()), best


def job_seconds(bench):
    with open(bench) as f:
        f.readline()
        return float(f.readline().split("\t")[0])


def limit_reached(log):
    with open(log, encoding="latin-1") as f:
        return "-O limit reached" in f.read()


def write_summary(out, fmt, fields, rows):
    """rows: (first, second, result file, log files, benchmark files, first genome's path)
    per pair."""
    warnings = []
    with vrimwf.atomic_text(out) as f:
        f.write("first\tsecond\talignments\tcovered_bases\tbest_evalue\ttime_s\tjobs\t"
                "O_limit_reached\n")
        for first, second, result, logs, benches, first_path in rows:
            n, covered, best = figures(result, fmt, fields,
                                       lambda: len(vrimwf.record_sizes(first_path)))
            seconds = sum(job_seconds(b) for b in benches)
            o_limit = any(limit_reached(l) for l in logs)
            best_text = "NA" if best is None else f"{best:.3g}"
            covered_text = "NA" if covered is None else str(covered)
            f.write(f"{first}\t{second}\t{n}\t{covered_text}\t{best_text}\t{seconds:.2f}\t"
                    f"{len(benches)}\t{'yes' if o_limit else 'no'}\n")
            if o_limit:
                warnings.append(f"pair {first} / {second} reached the -O limit: its shards "
                                "are coupled, so its figures may differ from a single run's")
    return warnings


def summary_job(out, log, fmt, fields, rows):
    """The summary rule: the table, a log line per pair and the warnings (also on the error
    stream)."""
    warnings = write_summary(out, fmt, fields, rows)
    with open(log, "w") as f:
        f.write(f"{len(rows)} pairs summarized in {out}\n")
        for line in warnings:
            f.write(f"warning: {line}\n")
            sys.stderr.write(f"vrim workflow: warning: {line}\n")
