#!/usr/bin/env python3
"""Runs one vrim command for the workflow and publishes its result atomically.

usage: vrim_job.py --out FILE|- --log FILE [--label TEXT] [--gunzip] -- vrim ARGS...
The result (vrim's standard output) goes to a temporary file beside FILE and is renamed to
FILE only when vrim ends with status 0; vrim's error stream (its run report) goes to the log.
With --gunzip, arguments naming gzip files are decompressed to temporary files first.
On failure nothing is left at FILE, the reason is printed, and the status is 1. A job
stopped by SIGTERM or SIGHUP (Snakemake stopping its jobs) ends its vrim run and removes its
temporary files before it ends.
"""
import gzip
import os
import shutil
import signal
import subprocess
import sys
import tempfile


def parse(argv):
    opts = {"out": None, "log": None, "label": "vrim", "gunzip": False}
    i = 0
    while i < len(argv) and argv[i] != "--":
        key = argv[i][2:]
        if key == "gunzip":
            opts["gunzip"] = True
            i += 1
        else:
            opts[key] = argv[i + 1]
            i += 2
    return opts, argv[i + 1:]


def is_gzip(path):
    try:
        with open(path, "rb") as f:
            return f.read(2) == b"\x1f\x8b"
    except OSError:
        return False


def stop(sig, _frame):
    # Unwinds through the finally blocks: subprocess.call kills the run, the scratch goes.
    raise SystemExit(128 + sig)


def main():
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, stop)
    opts, cmd = parse(sys.argv[1:])
    out, log = opts["out"], opts["log"]
    publish = out != "-"  # "-": the command writes its own result (--save-profile)
    for path in (out, log) if publish else (log,):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    where = out if publish else log
    scratch = tempfile.mkdtemp(prefix="vrim_job.", dir=os.path.dirname(os.path.abspath(where)))
    try:
        if opts["gunzip"]:
            for i, arg in enumerate(cmd[1:], 1):
                if not arg.startswith("-") and is_gzip(arg):
                    plain = os.path.join(scratch, f"input{i}.fa")
                    with gzip.open(arg, "rb") as src, open(plain, "wb") as dst:
                        shutil.copyfileobj(src, dst)
                    cmd[i] = plain
        tmp_out = os.path.join(scratch, "result")
        with open(tmp_out, "wb") as so, open(log + ".tmp", "wb") as se:
            status = subprocess.call(cmd, stdout=so, stderr=se)
        os.replace(log + ".tmp", log)
        if status != 0:
            with open(log, "rb") as f:
                lines = [l for l in f.read().decode("latin-1").splitlines() if l.startswith("*")]
            reason = lines[-1] if lines else f"exit status {status}"
            sys.stderr.write(f"vrim failed on {opts['label']} (status {status}): {reason}\n"
                             f"  command: {' '.join(cmd)}\n  log: {log}\n")
            return 1
        if publish:
            os.replace(tmp_out, out)
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if os.path.exists(log + ".tmp"):
            os.remove(log + ".tmp")


if __name__ == "__main__":
    sys.exit(main())
