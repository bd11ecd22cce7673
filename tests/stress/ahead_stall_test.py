#!/usr/bin/env python3
"""The scans that gather seed hits ahead on other threads, run many times under a watchdog.

  ahead_stall_test.py VRIM DATA_DIR [--runs N] [--limit SECONDS]

Cases: a self comparison (both strands, and the reverse strand alone), a first file of
several chunks searched one at a time, many records in one index, soft-masked fragments
with -l, and with the genome preset (its extensions after the search). Each is run once at one thread for the expected bytes, then N times in all at 2, 3
and 8 threads, several runs at once so that the threads compete for the cores. A run that
does not end within the limit is a stall: the test fails and says which run. Every run must
also write the one-thread bytes (stdout, stderr with the time figures masked, exit status).
Only the standard library is used.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

MASK = [(re.compile(rb"(cpu-time =).*"), rb"\1 <masked>"),
        (re.compile(rb"(real-time spent =).*"), rb"\1 <masked>")]


def write_records(path, seq, size, name):
    with open(path, "w") as f:
        for k, start in enumerate(range(0, len(seq), size)):
            f.write(">%s%d\n%s\n" % (name, k, seq[start:start + size]))


def make_cases(data, work):
    lam = os.path.join(data, "lambda_virus.fa")
    mut = os.path.join(data, "lambda_mut3.fa")
    cat = os.path.join(data, "pseudocat.fa")
    pig = os.path.join(data, "pseudopig.fa")
    with open(lam) as f:  # one record
        seq = "".join(line.strip() for line in f if not line.startswith(">"))
    chunks = os.path.join(work, "chunks.fa")
    write_records(chunks, seq, 9000, "c")  # 6 chunks, each searched on its own
    records = os.path.join(work, "records.fa")
    write_records(records, seq, 1500, "r")  # 33 records in one index
    return {
        "self": [lam, "-d", "2"],
        "self_reverse": [lam, "-r", "1", "-d", "2"],
        "chunks": [chunks, mut, "-d", "2", "--shared-index", "off"],
        "records": [records, lam, "-d", "2", "--shared-index", "on"],
        # Each record's hits, and the next ones', made ahead from the second file's index,
        # in stretches of the second file (the 1500-letter records assemble on their strand).
        "records_second": [records, mut, "-d", "2", "--shared-index", "second"],
        "chunks_second": [chunks, lam, "-d", "2", "--shared-index", "second"],
        "masked": [cat, pig, "-l", "-d", "1"],
        "genome_preset": [cat, pig, "--preset", "genome", "--format", "maf"],
    }


def run(vrim, args, limit):
    try:
        p = subprocess.run([vrim] + args, capture_output=True, timeout=limit,
                           stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    err = p.stderr
    for pat, rep in MASK:
        err = pat.sub(rep, err)
    return (p.returncode, p.stdout, err)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vrim")
    ap.add_argument("data")
    ap.add_argument("--runs", type=int, default=450)
    ap.add_argument("--limit", type=float, default=30.0)
    a = ap.parse_args()
    vrim = os.path.abspath(a.vrim)
    work = tempfile.mkdtemp(prefix="vrim_ahead_")
    try:
        cases = make_cases(os.path.abspath(a.data), work)
        expected = {}
        for name, args in cases.items():
            expected[name] = run(vrim, ["--threads", "1"] + args, a.limit)
            if expected[name] is None:
                print("FAIL: %s at one thread did not end within %gs" % (name, a.limit))
                return 1
        jobs = []
        names = sorted(cases)
        for i in range(a.runs):
            threads = (2, 3, 8)[i % 3]
            jobs.append((names[(i // 3) % len(names)], threads))
        failures = []
        workers = max(2, min(8, (os.cpu_count() or 2) // 2))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            futures = {pool.submit(run, vrim, ["--threads", str(t)] + cases[n], a.limit): (n, t)
                       for n, t in jobs}
            for fut in concurrent.futures.as_completed(futures):
                n, t = futures[fut]
                got = fut.result()
                if got is None:
                    failures.append("%s at %d threads: no end within %gs (a stall)" % (n, t, a.limit))
                elif got != expected[n]:
                    failures.append("%s at %d threads: output differs from one thread" % (n, t))
        for f in failures:
            print("FAIL:", f)
        print("%d runs of %d cases, %d failed" % (len(jobs), len(cases), len(failures)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
