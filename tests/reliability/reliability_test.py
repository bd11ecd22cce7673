#!/usr/bin/env python3
"""Whole runs under the faults a careful user meets: an -o file that names an input, a
file-size limit, a full disk, stop signals, a closed pipe, closed standard descriptors.

  reliability_test.py VRIM DATA_DIR

Every case runs in a fresh temporary folder on copies of the fixtures and checks the exit
status, the first error line, that every input is byte-identical afterwards, that the old
output (or none) is left on failure, and that no temporary file remains. The full-disk case
is skipped where a tmpfs cannot be mounted. Only the standard library is used.
"""
import gzip
import os
import random
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

VRIM = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what)


def run(args, cwd, **kw):
    return subprocess.run([VRIM] + args, cwd=cwd, capture_output=True, **kw)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def leftovers(folder, expected):
    """Names in folder beyond the expected ones (a temporary file left behind)."""
    return sorted(set(os.listdir(folder)) - set(expected))


def fresh():
    d = tempfile.mkdtemp(prefix="vrim_rel_")
    shutil.copy(os.path.join(DATA, "lambda_virus.fa"), os.path.join(d, "a.fa"))
    shutil.copy(os.path.join(DATA, "pseudocat.fa"), os.path.join(d, "b.fa"))
    # Lambda against a copy of itself: results of about 270 kB with -d 1.
    shutil.copy(os.path.join(DATA, "lambda_virus.fa"), os.path.join(d, "c.fa"))
    return d


def usage_error_line(out, inp):
    return ('* Error : " output file "%s" would overwrite the input file "%s" "' % (out, inp))


def test_collisions():
    # (links to make, arguments, output named, input named)
    cases = [
        ([], ["a.fa", "-o", "a.fa"], "a.fa", "a.fa"),
        ([], ["-o", "a.fa", "a.fa"], "a.fa", "a.fa"),
        ([], ["a.fa", "b.fa", "-o", "b.fa"], "b.fa", "b.fa"),
        ([], ["a.fa", "b.fa", "-o", "./a.fa"], "./a.fa", "a.fa"),
        ([("sym", "s.fa", "a.fa")], ["a.fa", "b.fa", "-o", "s.fa"], "s.fa", "a.fa"),
        ([("sym", "s.fa", "b.fa")], ["s.fa", "a.fa", "-o", "b.fa"], "b.fa", "s.fa"),
        ([("hard", "h.fa", "b.fa")], ["a.fa", "b.fa", "-o", "h.fa"], "h.fa", "b.fa"),
        ([("sym", "s1.fa", "s2.fa"), ("sym", "s2.fa", "a.fa")],
         ["s1.fa", "-o", "s2.fa"], "s2.fa", "s1.fa"),
        ([("dir", "sub", None), ("sym", "sub/x.fa", "../a.fa")],
         ["sub/x.fa", "-o", "a.fa"], "a.fa", "sub/x.fa"),
    ]
    for links, args, out, inp in cases:
        d = fresh()
        for kind, name, target in links:
            path = os.path.join(d, name)
            if kind == "sym":
                os.symlink(target, path)
            elif kind == "hard":
                os.link(os.path.join(d, target), path)
            else:
                os.mkdir(path)
        before = {n: read(os.path.join(d, n)) for n in ("a.fa", "b.fa")}
        names = set(os.listdir(d))
        r = run(args, d)
        what = "collision %s" % " ".join(args)
        check(r.returncode == 1, what + ": status %d" % r.returncode)
        lines = r.stderr.decode().splitlines()
        check(lines[:2] == [usage_error_line(out, inp), "* Usage :"],
              what + ": stderr starts %r" % lines[:2])
        check(r.stdout == b"", what + ": stdout not empty")
        for n, data in before.items():
            check(read(os.path.join(d, n)) == data, what + ": %s changed" % n)
        check(leftovers(d, names) == [], what + ": left %s" % leftovers(d, names))
        shutil.rmtree(d)


def test_distinct_output_still_written():
    # A link to an input that is not the output, and an output beside an input of the same
    # contents, are no collision.
    d = fresh()
    shutil.copy(os.path.join(d, "a.fa"), os.path.join(d, "copy.fa"))
    os.symlink("out.tsv", os.path.join(d, "link.tsv"))
    ref = run(["-d", "2", "a.fa", "b.fa"], d)
    r = run(["-d", "2", "a.fa", "b.fa", "-o", "link.tsv"], d)
    check(r.returncode == 0, "output through a link: status %d" % r.returncode)
    check(os.path.islink(os.path.join(d, "link.tsv")), "output through a link: link replaced")
    check(read(os.path.join(d, "out.tsv")) == ref.stdout, "output through a link: results")
    r = run(["-d", "2", "a.fa", "b.fa", "-o", "copy.fa"], d)
    check(r.returncode == 0 and read(os.path.join(d, "copy.fa")) == ref.stdout,
          "output over a copy of an input")
    check(leftovers(d, ["a.fa", "b.fa", "c.fa", "copy.fa", "out.tsv", "link.tsv"]) == [],
          "distinct output: temporary file left")
    shutil.rmtree(d)


def test_mode():
    d = fresh()
    old = os.umask(0o027)
    try:
        r = run(["-d", "2", "a.fa", "-o", "new.tsv"], d)
    finally:
        os.umask(old)
    check(r.returncode == 0, "new output: status")
    mode = os.stat(os.path.join(d, "new.tsv")).st_mode & 0o777
    check(mode == 0o640, "new output under umask 027: mode %o" % mode)
    path = os.path.join(d, "kept.tsv")
    with open(path, "w") as f:
        f.write("old\n")
    os.chmod(path, 0o604)
    r = run(["-d", "2", "a.fa", "-o", "kept.tsv"], d)
    mode = os.stat(path).st_mode & 0o777
    check(mode == 0o604, "replaced output keeps its mode: %o" % mode)
    shutil.rmtree(d)


def limit_file_size(size):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return set_limit


def test_file_size_limit():
    for old in (None, b"old results\n"):
        d = fresh()
        out = os.path.join(d, "res.txt")
        if old is not None:
            with open(out, "wb") as f:
                f.write(old)
        r = run(["-d", "1", "a.fa", "c.fa", "-o", "res.txt"], d, preexec_fn=limit_file_size(4096))
        what = "file-size limit (old output %s)" % ("kept" if old else "none")
        check(r.returncode == 1, what + ": status %d" % r.returncode)
        last = r.stderr.decode().splitlines()[-1]
        check(last == '* Error : "cannot write the results to res.txt : File too large" ',
              what + ": message %r" % last)
        if old is None:
            check(not os.path.exists(out), what + ": a result file was left")
        else:
            check(read(out) == old, what + ": old output changed")
        check(leftovers(d, ["a.fa", "b.fa", "c.fa"] + ([] if old is None else ["res.txt"])) == [],
              what + ": temporary file left")
        shutil.rmtree(d)


def test_full_disk():
    d = fresh()
    mnt = os.path.join(d, "mnt")
    os.mkdir(mnt)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt],
                      capture_output=True).returncode != 0:
        print("SKIP: full disk (no tmpfs can be mounted here)")
        shutil.rmtree(d)
        return
    try:
        with open(os.path.join(mnt, "res.txt"), "wb") as f:
            f.write(b"old\n")
        r = run(["-d", "1", "a.fa", "c.fa", "-o", "mnt/res.txt"], d)
        check(r.returncode == 1, "full disk: status %d" % r.returncode)
        last = r.stderr.decode().splitlines()[-1]
        check(last == '* Error : "cannot write the results to mnt/res.txt : No space left on '
              'device" ', "full disk: message %r" % last)
        check(read(os.path.join(mnt, "res.txt")) == b"old\n", "full disk: old output changed")
        check(os.listdir(mnt) == ["res.txt"], "full disk: left %s" % os.listdir(mnt))
    finally:
        subprocess.run(["umount", mnt])
    shutil.rmtree(d)


def wait_for_temporary(d, proc):
    for _ in range(500):
        if any(n.startswith(".res.txt.") for n in os.listdir(d)) or proc.poll() is not None:
            return
        time.sleep(0.01)


def test_stop_signals():
    # The second input is a named pipe: the run waits on it with the result file open.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        for old in (None, b"old\n"):
            d = fresh()
            os.mkfifo(os.path.join(d, "pipe.fa"))
            if old is not None:
                with open(os.path.join(d, "res.txt"), "wb") as f:
                    f.write(old)
            p = subprocess.Popen([VRIM, "a.fa", "pipe.fa", "-o", "res.txt"], cwd=d,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for_temporary(d, p)
            p.send_signal(sig)
            rc = p.wait(timeout=20)
            what = "%s while waiting for input (old output %s)" % (sig.name, bool(old))
            check(rc == -sig, what + ": status %d" % rc)
            expected = ["a.fa", "b.fa", "c.fa", "pipe.fa"] + ([] if old is None else ["res.txt"])
            check(leftovers(d, expected) == [] and set(expected) <= set(os.listdir(d)),
                  what + ": files %s" % sorted(os.listdir(d)))
            if old is not None:
                check(read(os.path.join(d, "res.txt")) == old, what + ": old output changed")
            shutil.rmtree(d)


def test_sigterm_while_comparing():
    d = fresh()
    rnd = random.Random(11)
    seq = "".join(rnd.choices("ACGT", k=3000000))
    with open(os.path.join(d, "big.fa"), "w") as f:
        f.write(">big\n")
        for i in range(0, len(seq), 80):
            f.write(seq[i:i + 80] + "\n")
    with open(os.path.join(d, "res.txt"), "wb") as f:
        f.write(b"old\n")
    p = subprocess.Popen([VRIM, "-d", "2", "big.fa", "big.fa", "-o", "res.txt"], cwd=d,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_temporary(d, p)
    time.sleep(0.5)
    p.send_signal(signal.SIGTERM)
    rc = p.wait(timeout=60)
    check(rc == -signal.SIGTERM, "SIGTERM while comparing: status %d (the run must last "
          "longer than half a second)" % rc)
    check(read(os.path.join(d, "res.txt")) == b"old\n", "SIGTERM while comparing: old output")
    check(leftovers(d, ["a.fa", "b.fa", "c.fa", "big.fa", "res.txt"]) == [],
          "SIGTERM while comparing: temporary file left")
    shutil.rmtree(d)


def test_closed_pipe():
    d = fresh()
    # Results much larger than a pipe's buffer; the reader takes one line and goes.
    sh = '"$0" -d 1 a.fa c.fa 2>err.txt | head -1 >/dev/null; echo ${PIPESTATUS[0]}'
    r = subprocess.run(["bash", "-c", sh, VRIM], cwd=d, capture_output=True)
    check(r.stdout.decode().strip() == "141", "| head -1: status %r" % r.stdout)
    err = read(os.path.join(d, "err.txt")).decode()
    check("Error" not in err and "cpu-time" not in err, "| head -1: error stream %r" % err[-200:])
    # A closed pipe on the error stream loses messages only: the results are complete.
    ref = run(["-d", "2", "a.fa", "b.fa"], d)
    sh = '"$0" -d 2 a.fa b.fa -o res.tsv 2>&1 >/dev/null | true; echo ${PIPESTATUS[0]}'
    r = subprocess.run(["bash", "-c", sh, VRIM], cwd=d, capture_output=True)
    check(r.stdout.decode().strip() == "0", "closed error pipe: status %r" % r.stdout)
    check(read(os.path.join(d, "res.tsv")) == ref.stdout, "closed error pipe: results")
    shutil.rmtree(d)


def test_closed_standard_streams():
    d = fresh()
    ref = run(["-d", "2", "a.fa", "b.fa"], d)
    ref_err = run(["-d", "2", "a.fa", "b.fa", "-o", "ref.tsv"], d)
    # Error stream closed, results to -o: identical to a normal run's, no dots inside.
    r = subprocess.run(["bash", "-c", '"$0" -d 2 -o res.tsv a.fa b.fa 2>&-; echo $?', VRIM],
                       cwd=d, capture_output=True)
    check(r.stdout.decode().strip() == "0", "stderr closed: status %r" % r.stdout)
    check(read(os.path.join(d, "res.tsv")) == ref.stdout, "stderr closed: results differ")
    # Standard output closed, results to -o: identical results, messages unchanged.
    r = subprocess.run(["bash", "-c", '"$0" -d 2 -o res2.tsv a.fa b.fa >&- 2>err.txt; echo $?',
                        VRIM], cwd=d, capture_output=True)
    check(r.stdout.decode().strip() == "0", "stdout closed with -o: status %r" % r.stdout)
    check(read(os.path.join(d, "res2.tsv")) == ref.stdout, "stdout closed with -o: results")
    mask = lambda b: [l for l in b.decode().splitlines() if "time" not in l]
    check(mask(read(os.path.join(d, "err.txt"))) == mask(ref_err.stderr),
          "stdout closed with -o: error stream differs")
    # Standard output closed, results to it: the write error, exit 1.
    r = subprocess.run(["bash", "-c", '"$0" -d 2 a.fa b.fa >&- 2>err.txt; echo $?', VRIM],
                       cwd=d, capture_output=True)
    check(r.stdout.decode().strip() == "1", "stdout closed: status %r" % r.stdout)
    last = read(os.path.join(d, "err.txt")).decode().splitlines()[-1]
    check(last == '* Error : "cannot write the results to standard output : Bad file '
          'descriptor" ', "stdout closed: message %r" % last)
    shutil.rmtree(d)


def test_unwritable_output():
    d = fresh()
    os.mkdir(os.path.join(d, "dir"))
    for name in ("dir", "missing/res.txt", ""):
        r = run(["a.fa", "-o", name], d)
        first = r.stderr.decode().splitlines()[0]
        check(r.returncode == 1 and first == '* Error : " Can\'t create output file "%s" "' % name,
              "unwritable output %r: %d %r" % (name, r.returncode, first))
    # Only the last -o is used; an earlier one is neither created nor emptied.
    with open(os.path.join(d, "first.tsv"), "w") as f:
        f.write("keep\n")
    r = run(["-d", "2", "a.fa", "-o", "first.tsv", "-o", "second.tsv"], d)
    check(r.returncode == 0 and read(os.path.join(d, "first.tsv")) == b"keep\n",
          "two -o: the first was touched")
    check(os.path.getsize(os.path.join(d, "second.tsv")) > 0, "two -o: the second is empty")
    shutil.rmtree(d)


def extension_error_line(option, reason):
    return '* Error : " "%s" %s "' % (option, reason)


def test_output_collisions():
    # (standard input, arguments, first error line). Every output (-o, --dotplot,
    # --save-profile) against every input (the file behind "-" and the --profile file
    # included) and against the other outputs.
    over = lambda opt, inp: extension_error_line(opt, 'would overwrite the input file "%s"' % inp)
    cases = [
        (None, ["a.fa", "b.fa", "--save-profile", "b.fa"], over("--save-profile", "b.fa")),
        (None, ["a.fa", "b.fa", "--save-profile", "a.fa"], over("--save-profile", "a.fa")),
        (None, ["a.fa", "--save-profile", "./a.fa"], over("--save-profile", "a.fa")),
        ("b.fa", ["a.fa", "-", "-d", "2", "-o", "b.fa"], usage_error_line("b.fa", "-")),
        ("b.fa", ["a.fa", "-", "-d", "2", "--dotplot", "b.fa"], over("--dotplot", "-")),
        ("b.fa", ["a.fa", "-", "--save-profile", "b.fa"], over("--save-profile", "-")),
        ("b.fa", ["a.fa", "-", "-o", "/dev/stdin"], usage_error_line("/dev/stdin", "-")),
        ("b.fa", ["a.fa", "-", "-o", "/proc/self/fd/0"], usage_error_line("/proc/self/fd/0", "-")),
        ("b.fa.gz", ["a.fa", "-", "-o", "b.fa.gz"], usage_error_line("b.fa.gz", "-")),
        (None, ["a.fa", "b.fa", "--profile", "p.prof", "-o", "p.prof"],
         usage_error_line("p.prof", "p.prof")),
        (None, ["a.fa", "b.fa", "--profile", "p.prof", "--dotplot", "p.prof"],
         over("--dotplot", "p.prof")),
        (None, ["a.fa", "b.fa", "--profile", "p.prof", "--save-profile", "p.prof"],
         over("--save-profile", "p.prof")),
        (None, ["a.fa", "b.fa", "--save-profile", "res.txt", "-o", "res.txt"],
         extension_error_line("--save-profile", "names the -o output file")),
        (None, ["a.fa", "b.fa", "--save-profile", "res.txt", "--dotplot", "./res.txt"],
         extension_error_line("--save-profile", "names the --dotplot file")),
        (None, ["a.fa", "b.fa", "-o", "-", "--dotplot", "-"],
         extension_error_line("--dotplot", "names the -o output file")),
        (None, ["a.fa", "b.fa", "--dotplot", "-"],
         extension_error_line("--dotplot", "names the standard output that the results go to")),
        (None, ["a.fa", "b.fa", "--save-profile", "-", "-o", "-"],
         extension_error_line("--save-profile", "names the -o output file")),
    ]
    for stdin, args, first in cases:
        d = fresh()
        run(["a.fa", "b.fa", "--save-profile", "p.prof"], d)
        with open(os.path.join(d, "b.fa"), "rb") as f, \
                gzip.open(os.path.join(d, "b.fa.gz"), "wb") as g:
            g.write(f.read())
        with open(os.path.join(d, "res.txt"), "wb") as f:
            f.write(b"old\n")
        names = sorted(os.listdir(d))
        before = {n: read(os.path.join(d, n)) for n in names}
        src = open(os.path.join(d, stdin), "rb") if stdin else subprocess.DEVNULL
        try:
            r = run(args, d, stdin=src)
        finally:
            if stdin:
                src.close()
        what = "collision %s%s" % (" ".join(args), " < " + stdin if stdin else "")
        check(r.returncode == 1, what + ": status %d" % r.returncode)
        lines = r.stderr.decode().splitlines()
        check(lines[:2] == [first, "* Usage :"], what + ": stderr starts %r" % lines[:2])
        check(r.stdout == b"", what + ": stdout not empty")
        check(sorted(os.listdir(d)) == names, what + ": files %s" % sorted(os.listdir(d)))
        for n, data in before.items():
            check(read(os.path.join(d, n)) == data, what + ": %s changed" % n)
        shutil.rmtree(d)
    # A plot to the regular file that the results go to on standard output.
    d = fresh()
    with open(os.path.join(d, "r.tsv"), "wb") as out:
        r = subprocess.run([VRIM, "-d", "2", "a.fa", "b.fa", "--dotplot", "/dev/stdout"],
                           cwd=d, stdout=out, stderr=subprocess.PIPE)
    first = r.stderr.decode().splitlines()[0]
    check(r.returncode == 1 and first == extension_error_line(
        "--dotplot", "names the standard output that the results go to"),
          "--dotplot /dev/stdout > r.tsv: %d %r" % (r.returncode, first))
    # The same through a pipe: the plot would follow the results in one stream.
    r = subprocess.run(["bash", "-c", '"$0" -d 2 a.fa b.fa --dotplot /dev/stdout 2>err.txt | cat'
                        ' >piped.txt; echo ${PIPESTATUS[0]}', VRIM], cwd=d, capture_output=True)
    first = read(os.path.join(d, "err.txt")).decode().splitlines()[0]
    check(r.stdout.decode().strip() == "1" and first == extension_error_line(
        "--dotplot", "names the standard output that the results go to"),
          "--dotplot /dev/stdout | cat: %r %r" % (r.stdout, first))
    shutil.rmtree(d)


def test_outputs_committed_together():
    # The results fit a 4 kB file-size limit, the plot does not: neither is committed.
    for old in (False, True):
        d = fresh()
        if old:
            for n in ("res.txt", "plot.svg"):
                with open(os.path.join(d, n), "wb") as f:
                    f.write(b"old " + n.encode() + b"\n")
        names = sorted(os.listdir(d))
        before = {n: read(os.path.join(d, n)) for n in names}
        r = run(["-d", "3", "a.fa", "c.fa", "-o", "res.txt", "--dotplot", "plot.svg"], d,
                preexec_fn=limit_file_size(4096))
        what = "results and plot under a file-size limit (old files %s)" % old
        check(r.returncode == 1, what + ": status %d" % r.returncode)
        last = r.stderr.decode().splitlines()[-1]
        check(last == '* Error : "cannot write the dot plot to plot.svg : File too large" ',
              what + ": message %r" % last)
        check(sorted(os.listdir(d)) == names, what + ": files %s" % sorted(os.listdir(d)))
        for n, data in before.items():
            check(read(os.path.join(d, n)) == data, what + ": %s changed" % n)
        shutil.rmtree(d)
    # A stop signal once the results are complete, while the plot waits for its reader (a
    # named pipe): the old results stay.
    ref = run(["-d", "2", "a.fa", "c.fa"], fresh()).stdout
    for sig in (signal.SIGINT, signal.SIGTERM):
        d = fresh()
        os.mkfifo(os.path.join(d, "plot.svg"))
        with open(os.path.join(d, "res.txt"), "wb") as f:
            f.write(b"old\n")
        p = subprocess.Popen([VRIM, "-d", "2", "a.fa", "c.fa", "-o", "res.txt", "--dotplot",
                              "plot.svg"], cwd=d, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        for _ in range(1000):
            temps = [n for n in os.listdir(d) if n.startswith(".res.txt.")]
            if p.poll() is not None or (temps and os.path.getsize(os.path.join(d, temps[0]))
                                        == len(ref)):
                break
            time.sleep(0.01)
        time.sleep(0.2)
        p.send_signal(sig)
        rc = p.wait(timeout=20)
        what = "%s while the plot is written" % sig.name
        check(rc == -sig, what + ": status %d" % rc)
        check(read(os.path.join(d, "res.txt")) == b"old\n", what + ": results committed")
        check(leftovers(d, ["a.fa", "b.fa", "c.fa", "res.txt", "plot.svg"]) == [],
              what + ": left %s" % leftovers(d, ["a.fa", "b.fa", "c.fa", "res.txt", "plot.svg"]))
        shutil.rmtree(d)


def test_no_temporary_beside_output():
    # A folder that takes no new entry: the old file is written in place, but only once the
    # run succeeded.
    d = fresh()
    sub = os.path.join(d, "sub")
    os.mkdir(sub)
    with open(os.path.join(sub, "keep.txt"), "wb") as f:
        f.write(b"keep\n")
    if subprocess.run(["chattr", "+i", sub], capture_output=True).returncode != 0:
        print("SKIP: no temporary beside -o (chattr +i is not available here)")
        shutil.rmtree(d)
        return
    try:
        r = run(["a.fa", "-S", "5", "-o", "sub/keep.txt"], d)
        check(r.returncode == 1 and read(os.path.join(sub, "keep.txt")) == b"keep\n",
              "failed run, no temporary beside -o: %d %r" % (r.returncode,
                                                             read(os.path.join(sub, "keep.txt"))))
        ref = run(["-d", "2", "a.fa"], d).stdout
        r = run(["-d", "2", "a.fa", "-o", "sub/keep.txt"], d)
        check(r.returncode == 0 and read(os.path.join(sub, "keep.txt")) == ref,
              "run, no temporary beside -o: results")
        check(os.listdir(sub) == ["keep.txt"], "no temporary beside -o: %s" % os.listdir(sub))
    finally:
        subprocess.run(["chattr", "-i", sub])
    shutil.rmtree(d)


def test_outputs_onto_devices_and_links():
    d = fresh()
    os.symlink("/dev/null", os.path.join(d, "null.lnk"))
    nodes = ["null.lnk"]
    try:
        os.mknod(os.path.join(d, "null.dev"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        nodes.append("null.dev")
    except OSError:
        print("SKIP: --save-profile onto a device node (mknod refused)")
    for name in nodes:
        for args in (["--save-profile", name], ["-o", name], ["--dotplot", name]):
            r = run(["a.fa", "b.fa"] + args, d)
            what = " ".join(args)
            check(r.returncode == 0, what + ": status %d" % r.returncode)
            check(os.path.islink(os.path.join(d, "null.lnk")), what + ": link replaced")
            check(os.path.realpath(os.path.join(d, "null.lnk")) == "/dev/null" and
                  stat.S_ISCHR(os.stat("/dev/null").st_mode), what + ": /dev/null replaced")
            if name == "null.dev":
                check(stat.S_ISCHR(os.lstat(os.path.join(d, name)).st_mode),
                      what + ": device node replaced")
            check(leftovers(d, ["a.fa", "b.fa", "c.fa"] + nodes) == [],
                  what + ": left %s" % leftovers(d, ["a.fa", "b.fa", "c.fa"] + nodes))
    # A link to a regular file is followed: the file is replaced, the link stays.
    with open(os.path.join(d, "real.prof"), "w") as f:
        f.write("old\n")
    os.symlink("real.prof", os.path.join(d, "p.lnk"))
    r = run(["a.fa", "b.fa", "--save-profile", "p.lnk"], d)
    check(r.returncode == 0 and os.path.islink(os.path.join(d, "p.lnk")) and
          read(os.path.join(d, "real.prof")).startswith(b"vrim-profile"),
          "--save-profile through a link")
    shutil.rmtree(d)


def test_dash_outputs():
    d = fresh()
    ref = run(["-d", "2", "a.fa", "b.fa"], d)
    r = run(["-d", "2", "a.fa", "b.fa", "-o", "-"], d)
    mask = lambda b: [l for l in b.decode().splitlines() if "time" not in l]
    check(r.returncode == 0 and r.stdout == ref.stdout and mask(r.stderr) == mask(ref.stderr),
          "-o -: not the standard output run")
    run(["-d", "2", "a.fa", "b.fa", "-o", "res.tsv", "--dotplot", "plot.svg"], d)
    r = run(["-d", "2", "a.fa", "b.fa", "-o", "res.tsv", "--dotplot", "-"], d)
    check(r.returncode == 0 and r.stdout == read(os.path.join(d, "plot.svg")),
          "--dotplot -: the plot on standard output")
    run(["a.fa", "b.fa", "--save-profile", "p.prof"], d)
    r = run(["a.fa", "b.fa", "--save-profile", "-"], d)
    check(r.returncode == 0 and r.stdout == read(os.path.join(d, "p.prof")),
          "--save-profile -: the profile on standard output")
    check(not os.path.exists(os.path.join(d, "-")), "a file named - was made")
    shutil.rmtree(d)


def test_profile_run_leaves_results_file():
    # A run that saves a profile writes no results: -o is neither made nor emptied.
    d = fresh()
    with open(os.path.join(d, "keep.txt"), "wb") as f:
        f.write(b"keep\n")
    for out in ("keep.txt", "new.txt"):
        r = run(["a.fa", "b.fa", "--save-profile", "p.prof", "-o", out], d)
        check(r.returncode == 0, "profile run with -o %s: status %d" % (out, r.returncode))
    check(read(os.path.join(d, "keep.txt")) == b"keep\n", "profile run: -o file changed")
    check(leftovers(d, ["a.fa", "b.fa", "c.fa", "keep.txt", "p.prof"]) == [],
          "profile run with -o: left %s" % leftovers(d, ["a.fa", "b.fa", "c.fa", "keep.txt",
                                                          "p.prof"]))
    shutil.rmtree(d)


def test_thread_refused():
    # 64 threads' stacks do not fit a 400 MB address space: a one-line error, exit 1.
    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (400 << 20, 400 << 20))
    d = fresh()
    if run(["-d", "2", "a.fa"], d, preexec_fn=set_limit).returncode != 0:
        print("SKIP: refused thread (this build does not run in a 400 MB address space)")
        shutil.rmtree(d)
        return
    r = run(["-d", "2", "a.fa", "a.fa", "--threads", "64", "-o", "res.txt"], d,
            preexec_fn=set_limit)
    last = r.stderr.decode().splitlines()[-1] if r.stderr else ""
    check(r.returncode == 1 and last ==
          '* Error : "cannot start a worker thread : Resource temporarily unavailable" ',
          "refused thread: %d %r" % (r.returncode, last))
    check(leftovers(d, ["a.fa", "b.fa", "c.fa"]) == [], "refused thread: left %s" %
          leftovers(d, ["a.fa", "b.fa", "c.fa"]))
    shutil.rmtree(d)


def test_allocation_failure_names_stage():
    # Under a 150 MB address space: a file that inflates to 160 MB fails while it is read, a
    # record of 10 Mb while its index is made. One line naming the stage, exit 1, the old -o
    # file kept and no temporary left.
    limit = 150 << 20

    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    d = fresh()
    if run(["-d", "2", "a.fa", "--threads", "1"], d, preexec_fn=set_limit).returncode != 0:
        print("SKIP: allocation failure (this build does not run in a 150 MB address space)")
        shutil.rmtree(d)
        return
    with gzip.open(os.path.join(d, "big.fa.gz"), "wb", compresslevel=1) as f:
        f.write(b">big\n" + (b"ACGT" * 20 + b"\n") * (160_000_000 // 80))
    rng = random.Random(3)
    with open(os.path.join(d, "long.fa"), "w") as f:
        f.write(">long record\n")
        s = "".join(rng.choices("ACGT", k=10_000_000))
        f.write("\n".join(s[i:i + 80] for i in range(0, len(s), 80)) + "\n")
    with open(os.path.join(d, "keep.txt"), "wb") as f:
        f.write(b"keep\n")
    cases = [
        (["big.fa.gz", "a.fa"], ' while reading "big.fa.gz"'),
        (["a.fa", "big.fa.gz"], ' while reading "big.fa.gz"'),
        (["long.fa", "a.fa"], ' while searching "long_record" of "long.fa"'),
    ]
    for files, stage in cases:
        for threads in ("1", "4"):
            r = run(["-d", "2", "--threads", threads, "-o", "keep.txt"] + files, d,
                    preexec_fn=set_limit)
            what = "allocation failure %s --threads %s" % (" ".join(files), threads)
            last = r.stderr.decode().split("\n")[-2] if r.stderr.endswith(b"\n") else ""
            last = last.lstrip(".")
            check(r.returncode == 1, "%s: status %d" % (what, r.returncode))
            check(last.startswith('* Allocation Error :"') and last.endswith(stage),
                  "%s: %r" % (what, last))
            check(read(os.path.join(d, "keep.txt")) == b"keep\n", "%s: -o file changed" % what)
            expected = ["a.fa", "b.fa", "c.fa", "big.fa.gz", "long.fa", "keep.txt"]
            check(leftovers(d, expected) == [], "%s: left %s" % (what, leftovers(d, expected)))
    shutil.rmtree(d)


def main():
    for test in (test_collisions, test_distinct_output_still_written, test_mode,
                 test_file_size_limit, test_full_disk, test_stop_signals,
                 test_sigterm_while_comparing, test_closed_pipe, test_closed_standard_streams,
                 test_unwritable_output, test_output_collisions,
                 test_outputs_committed_together, test_no_temporary_beside_output,
                 test_outputs_onto_devices_and_links, test_dash_outputs,
                 test_profile_run_leaves_results_file, test_thread_refused,
                 test_allocation_failure_names_stage):
        test()
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    print("all reliability checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
