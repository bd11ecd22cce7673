#!/usr/bin/env python3
"""Differential runs: the same random inputs and options through two vrim binaries.

Each case writes one or two small multi-FASTA files (slices of the fixtures, mutated copies,
reverse complements, soft-masked runs, odd letters), draws an option set, runs both binaries
and compares stdout, stderr (CPU and real-time figures masked) and the exit status. A case
that differs is kept under the work folder with a script that replays it.

  diff_runs.py --old OLD --new NEW [--count 2000] [--seed 1] [--jobs 8]
               [--old-args "..."] [--new-args "--threads 2"] [--new-args "--threads 8"]
               [--keep DIR] [--big FASTA] [--records SHARE] [--long SHARE]
               [--records-long SHARE]

With several --new-args, every case is run once per argument set and each is compared with
the old run. Only the standard library is used.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
SOURCES = ["lambda_virus.fa", "pseudocat.fa", "pseudopig.fa"]
COMP = str.maketrans("ACGTacgtRYKMrykmBVDHbvdhNn", "TGCAtgcaYRMKyrmkVBHDvbhdNn")
MASK = [(re.compile(r"(cpu-time =).*"), r"\1 <masked>"),
        (re.compile(r"(real-time spent =).*"), r"\1 <masked>")]


def read_sources(big):
    seqs = []
    names = list(SOURCES)
    for name in names:
        with open(os.path.join(DATA, name)) as f:
            cur = []
            for line in f:
                if line.startswith(">"):
                    if cur:
                        seqs.append("".join(cur))
                    cur = []
                else:
                    cur.append(line.strip())
            if cur:
                seqs.append("".join(cur))
    if big:
        for path in big:
            with open(path) as f:
                seqs.append("".join(l.strip() for l in f if not l.startswith(">")))
    return [s for s in seqs if len(s) > 100]


def mutate(rng, s, rate, indel):
    out = []
    for c in s:
        r = rng.random()
        if r < rate:
            out.append(rng.choice("ACGT"))
        elif r < rate + indel:
            if rng.random() < 0.5:
                continue
            out.append(c)
            out.append(rng.choice("ACGT"))
        else:
            out.append(c)
    return "".join(out)


def decorate(rng, s):
    """Soft-masked runs, an N run, an IUPAC letter now and then."""
    s = list(s)
    for _ in range(rng.randint(0, 3)):
        a = rng.randrange(len(s))
        b = min(len(s), a + rng.randint(10, 400))
        for i in range(a, b):
            s[i] = s[i].lower()
    if rng.random() < 0.2:
        a = rng.randrange(len(s))
        for i in range(a, min(len(s), a + rng.randint(1, 60))):
            s[i] = "N"
    if rng.random() < 0.1:
        s[rng.randrange(len(s))] = rng.choice("RYKMSWBDHV")
    return "".join(s)


def slice_of(rng, sources, lo, hi):
    src = rng.choice(sources)
    n = min(len(src), rng.randint(lo, hi))
    a = rng.randint(0, len(src) - n)
    return src[a:a + n]


def random_chunk(rng, sources, related):
    kind = rng.random()
    if related and kind < 0.6:
        base = rng.choice(related)
        a = rng.randint(0, max(0, len(base) - 50))
        piece = base[a:a + rng.randint(50, 8000)]
        if rng.random() < 0.4:
            piece = piece.translate(COMP)[::-1]
        piece = mutate(rng, piece, rng.choice([0.0, 0.02, 0.1, 0.25]), rng.choice([0, 0.01, 0.04]))
        if rng.random() < 0.5:
            piece = slice_of(rng, sources, 20, 3000) + piece + slice_of(rng, sources, 20, 3000)
        s = piece
    elif kind < 0.75:
        s = "".join(rng.choice("ACGT") for _ in range(rng.randint(20, 3000)))
    elif kind < 0.85:
        unit = slice_of(rng, sources, 2, 40)
        s = unit * rng.randint(2, 200)
        s = mutate(rng, s, 0.05, 0.01)
    else:
        s = slice_of(rng, sources, 30, 12000)
    if not s:
        s = "ACGTACGTACGTACGTACGT"
    return decorate(rng, s)


def write_fasta(path, chunks, rng):
    width = rng.choice([50, 60, 70, 80, 1000])
    with open(path, "w") as f:
        for i, s in enumerate(chunks):
            f.write(">seq%d %s\n" % (i + 1, rng.choice(["", "sample", "x y z"])))
            for k in range(0, len(s), width):
                f.write(s[k:k + width] + "\n")


SORTS = [r * 10 + c for r in range(0, 9) for c in range(0, 9)]


def random_options(rng, nchunks1, one_file):
    o = []
    o += ["-d", str(rng.randint(0, 5))]
    if rng.random() < 0.6:
        o += ["-r", str(rng.randint(0, 2))]
    if rng.random() < 0.5:
        o += ["-s", str(rng.choice(SORTS))]
    if rng.random() < 0.3:
        o += ["-O", str(rng.choice([1, 2, 3, 5, 10, 50, 300]))]
    if nchunks1 > 1 and rng.random() < 0.3:
        o += ["-S", str(rng.randint(0, nchunks1 + (1 if rng.random() < 0.1 else 0)))]
    if rng.random() < 0.3:
        o += ["-c", str(rng.randint(1, 2))]
    if rng.random() < 0.3:
        o += ["-E", rng.choice(["1e-5", "0.01", "1", "10", "100", "1000"])]
    if rng.random() < 0.2:
        o += ["-X", str(rng.randint(5, 60))]
    if rng.random() < 0.2:
        o += ["-M", str(rng.randint(0, 4))]
    if rng.random() < 0.1:
        o += ["-C", rng.choice(["2,-3", "1,-2,-1", "3,-4,-2,-5"])]
    if rng.random() < 0.1:
        o += ["-G", rng.choice(["-10,-2", "-20,-5", "-8,0"])]
    if rng.random() < 0.2:
        o += ["-l"]
    if rng.random() < 0.2:
        o += ["-t", rng.choice(["0", "0.0001", "0.01", "0.1"])]
    if rng.random() < 0.2:
        o += ["-e", rng.choice(["0", "1.5", "2.8", "4"])]
    if rng.random() < 0.2:
        o += ["-w", rng.choice(["0", "4", "16", "64"])]
    if rng.random() < 0.1:
        o += ["-W", rng.choice(["16,1024", "64,65536", "200,300"])]
    if one_file and rng.random() < 0.2:
        o += ["-T", str(rng.choice([0, 4, 16, 100]))]
    if rng.random() < 0.15:
        o += ["-p", rng.choice(["##-#@-##@##", "###-#@-##@##,###--#-#--#-###,#@#-##-@#",
                                "##@#-#", "#######", "#@#@#@-##"])]
    if rng.random() < 0.1:
        o += ["-m", str(rng.choice([10, 20, 30, 40]))]
    if rng.random() < 0.1:
        o += ["-i", str(rng.choice([2, 8, 15]))]
    if rng.random() < 0.1:
        o += ["-a", str(rng.choice([1, 5, 20]))]
    return o


def related_piece(rng, related, shortest, longest, subs, indels):
    """A piece of shortest to longest letters of one of the related chunks, reverse
    complemented two times in five, with substitutions and indels at rates drawn from subs
    and indels."""
    base = rng.choice(related)
    a = rng.randint(0, max(0, len(base) - shortest))
    piece = base[a:a + rng.randint(shortest, longest)]
    if rng.random() < 0.4:
        piece = piece.translate(COMP)[::-1]
    return mutate(rng, piece, rng.choice(subs), rng.choice(indels))


def short_record(rng, sources, related):
    """A record of the many-records mode: short, often a piece of an earlier record."""
    if related and rng.random() < 0.5:
        s = related_piece(rng, related, 30, 600, [0.0, 0.02, 0.1], [0, 0.01])
    elif rng.random() < 0.1:
        s = "".join(rng.choice("ACGT") for _ in range(rng.randint(1, 14)))
    else:
        s = slice_of(rng, sources, 20, 1500)
    if not s:
        s = "ACGTACGTACGTACGTACGT"
    return decorate(rng, s)


def finish_case(rng, folder, chunks1, one_file, second):
    """Writes a.fa of chunks1 and, unless one_file, b.fa of the chunks second() makes then;
    returns the options and the files."""
    write_fasta(os.path.join(folder, "a.fa"), chunks1, rng)
    files = ["a.fa"]
    if not one_file:
        write_fasta(os.path.join(folder, "b.fa"), second(), rng)
        files.append("b.fa")
    return random_options(rng, len(chunks1), one_file) + files


def make_records_case(rng, sources, folder):
    """Many short records on one or both sides."""
    one_file = rng.random() < 0.3
    chunks1 = []
    for _ in range(rng.randint(5, 60)):
        chunks1.append(short_record(rng, sources, chunks1))

    def second():
        chunks2 = []
        for _ in range(rng.choice([1, 2, 5, rng.randint(5, 60)])):
            chunks2.append(short_record(rng, sources, chunks1 + chunks2))
        return chunks2

    return finish_case(rng, folder, chunks1, one_file, second)


def long_chunk(rng, sources, related):
    """A chunk of 16 to 80 kb, so that the scans run past their periodic sweeps and
    checkpoints: a slice of the sources, or a mutated copy of a related chunk."""
    if related and rng.random() < 0.7:
        piece = related_piece(rng, related, 16000, 80000, [0.0, 0.02, 0.1, 0.25], [0, 0.01, 0.04])
    else:
        piece = ""
        while len(piece) < 16000:
            piece += slice_of(rng, sources, 16000, 80000)
    return decorate(rng, piece)


def make_long_case(rng, sources, folder):
    """One or two long chunks on one or both sides."""
    one_file = rng.random() < 0.3
    chunks1 = [long_chunk(rng, sources, None) for _ in range(rng.choice([1, 1, 2]))]
    if one_file and rng.random() < 0.5:
        chunks1.append(long_chunk(rng, sources, chunks1))
    return finish_case(rng, folder, chunks1, one_file, lambda: [
        long_chunk(rng, sources, chunks1) for _ in range(rng.choice([1, 1, 2]))])


def make_records_long_case(rng, sources, folder):
    """Many short records against one to three long chunks, so that the pair scans run past
    their periodic sweeps with few hits each, and the records take the second file's
    index."""
    chunks1 = []
    for _ in range(rng.randint(5, 60)):
        chunks1.append(short_record(rng, sources, chunks1))
    return finish_case(rng, folder, chunks1, False, lambda: [
        long_chunk(rng, sources, chunks1) for _ in range(rng.choice([1, 1, 2, 3]))])


def make_case(seed, sources, folder, records=0.0, long_share=0.0, records_long=0.0):
    rng = random.Random(seed)
    if rng.random() < records:
        return make_records_case(rng, sources, folder)
    # Drawn only when asked for, so that a seed makes the cases it made before --long.
    if long_share > 0 and rng.random() < long_share:
        return make_long_case(rng, sources, folder)
    if records_long > 0 and rng.random() < records_long:
        return make_records_long_case(rng, sources, folder)
    one_file = rng.random() < 0.3
    n1 = rng.choice([1, 1, 1, 2, 3, 4, 5])
    chunks1 = [random_chunk(rng, sources, None) for _ in range(n1)]
    files = ["a.fa"]
    write_fasta(os.path.join(folder, "a.fa"), chunks1, rng)
    if not one_file:
        n2 = rng.choice([1, 1, 2, 3, 4, 5])
        chunks2 = [random_chunk(rng, sources, chunks1) for _ in range(n2)]
        write_fasta(os.path.join(folder, "b.fa"), chunks2, rng)
        files.append("b.fa")
    elif rng.random() < 0.5 and n1 < 5:
        # A one-file run with related chunks, so that chunks hit each other.
        chunks1 += [random_chunk(rng, sources, chunks1) for _ in range(rng.randint(1, 2))]
        write_fasta(os.path.join(folder, "a.fa"), chunks1, rng)
    opts = random_options(rng, len(chunks1), one_file)
    return opts + files


def run(binary, extra, args, folder, out_name, timeout):
    cmd = [binary] + extra + args
    try:
        p = subprocess.run(cmd, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout)
        status = p.returncode
        out, err = p.stdout, p.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        return None
    for rx, rep in MASK:
        err = rx.sub(rep, err)
    return status, out, err


def one_case(index, a, sources):
    folder = tempfile.mkdtemp(prefix="vrim-diff-")
    try:
        args = make_case(a.seed * 1000003 + index, sources, folder, a.records, a.long,
                         a.records_long)
        old = run(a.old, shlex.split(a.old_args), args, folder, "old", a.timeout)
        if old is None:
            return index, args, "timeout (old)", None
        for extra in a.new_args or [""]:
            new = run(a.new, shlex.split(extra), args, folder, "new", a.timeout)
            what = None
            if new is None:
                what = "timeout (new %s)" % extra
            elif new[0] != old[0]:
                what = "status %d vs %d (new %s)" % (old[0], new[0], extra)
            elif new[1] != old[1]:
                what = "stdout differs (new %s)" % extra
            elif new[2] != old[2]:
                what = "stderr differs (new %s)" % extra
            if what:
                kept = os.path.join(a.keep, "case%06d" % index)
                shutil.rmtree(kept, ignore_errors=True)
                shutil.copytree(folder, kept)
                with open(os.path.join(kept, "replay.sh"), "w") as f:
                    f.write("cd \"$(dirname \"$0\")\"\n%s %s %s\n" % (
                        a.new, extra, " ".join(shlex.quote(x) for x in args)))
                return index, args, what, kept
        return index, args, None, old[0]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--old", required=True)
    ap.add_argument("--new", required=True)
    ap.add_argument("--old-args", default="")
    ap.add_argument("--new-args", action="append")
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--keep", default="/tmp/vrim-diff-failures")
    ap.add_argument("--big", action="append", help="extra plain FASTA to slice from")
    ap.add_argument("--records", type=float, default=0.0,
                    help="share of cases with 5 to 60 short records in the first file")
    ap.add_argument("--long", type=float, default=0.0,
                    help="share of cases with chunks of 16 to 80 kb")
    ap.add_argument("--records-long", type=float, default=0.0,
                    help="share of cases with 5 to 60 short records against chunks of 16 to "
                    "80 kb")
    a = ap.parse_args()
    a.old = os.path.abspath(a.old)
    a.new = os.path.abspath(a.new)
    os.makedirs(a.keep, exist_ok=True)
    sources = read_sources(a.big)
    failures = 0
    statuses = {}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        futs = [pool.submit(one_case, i, a, sources) for i in range(a.count)]
        for fut in concurrent.futures.as_completed(futs):
            index, args, what, info = fut.result()
            if what:
                failures += 1
                print("case %d: %s: %s%s" % (index, what, " ".join(args),
                                             " (kept in %s)" % info if info else ""))
            else:
                statuses[info] = statuses.get(info, 0) + 1
    print("%d cases, %d differ; exit statuses of the agreeing runs: %s" % (
        a.count, failures, ", ".join("%s: %d" % kv for kv in sorted(statuses.items()))))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
