#!/usr/bin/env python3
"""Writes the summary table of a workflow run: one line per pair.

Called from the Snakefile's summary rule. Columns: first, second, alignments, aligned bases (first-file letters covered, summed over
the alignments), best E-value (NA when the format shows none or there is no alignment), time
(seconds: the sum of the pair's vrim jobs), jobs, and whether any job reached the -O limit.
"""
import os
import re

EV = re.compile(r" Ev: (\S+) s: (\d+)/")


def alignments(path, display):
    """(count, aligned first-file letters, best E-value or None) of a result file."""
    count, bases, best = 0, 0, None
    with open(path, encoding="latin-1") as f:
        for line in f:
            if display in (0, 1):
                if not line.startswith("*("):
                    continue
                m = EV.search(line)
                ev, length = float(m.group(1)), int(m.group(2))
            else:
                if line.startswith("#") or line.startswith("track ") or not line.strip():
                    continue
                c = line.rstrip("\n").split("\t")
                if display == 2:
                    length, ev = abs(int(c[7]) - int(c[6])) + 1, float(c[10])
                elif display == 3:
                    length, ev = int(c[4]), float(c[8])
                elif display == 4:
                    length, ev = int(c[2]) - int(c[1]), float(c[7])
                else:
                    length, ev = int(c[12]) - int(c[11]), None
            count += 1
            bases += length
            if ev is not None and (best is None or ev < best):
                best = ev
    return count, bases, best


def job_seconds(bench):
    with open(bench) as f:
        f.readline()
        return float(f.readline().split("\t")[0])


def limit_reached(log):
    with open(log, encoding="latin-1") as f:
        return "-O limit reached" in f.read()


def write_summary(out, display, rows):
    """rows: (first, second, result file, log files, benchmark files) per pair."""
    tmp = f"{out}.tmp.{os.getpid()}"
    warnings = []
    with open(tmp, "w") as f:
        f.write("first\tsecond\talignments\taligned_bases\tbest_evalue\ttime_s\tjobs\t"
                "O_limit_reached\n")
        for first, second, result, logs, benches in rows:
            n, bases, best = alignments(result, display)
            seconds = sum(job_seconds(b) for b in benches)
            o_limit = any(limit_reached(l) for l in logs)
            best_text = "NA" if best is None else f"{best:.3g}"
            f.write(f"{first}\t{second}\t{n}\t{bases}\t{best_text}\t{seconds:.2f}\t"
                    f"{len(benches)}\t{'yes' if o_limit else 'no'}\n")
            if o_limit:
                warnings.append(f"pair {first} / {second} reached the -O limit: its shards "
                                "are coupled, so its figures may differ from a single run's")
    os.replace(tmp, out)
    return warnings
