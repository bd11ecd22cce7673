#!/usr/bin/env bash
# Progress on a terminal: vrim run with its error stream on a pseudo-terminal draws a line
# with the share done, the elapsed time and the time left, redrawn in place, ending at
# 100.0%, and no dot; with the error stream on a file the same run writes its 80 dots. With
# many records (the one-index search), the share grows with the work: half-way through the
# run's time it is past a fifth (it stayed near 2% until the end when only the first
# record's share counted).
# Usage: progress_tty.sh <vrim binary> <fixture folder>
set -u
bin=$(realpath "$1") data=$2
cd "$data" || exit 2
/usr/bin/python3 - "$bin" <<'PY'
import os, pty, re, subprocess, sys
vrim = sys.argv[1]
args = [vrim, "pseudocat.fa", "pseudopig.fa", "-d", "3"]
pid, fd = pty.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    os.execv(vrim, args)
tty = b""
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    tty += chunk
_, status = os.waitpid(pid, 0)
text = tty.decode()
lines = re.findall(r"\r +(\d+\.\d)%  elapsed (\d+:\d\d:\d\d)  left (~\d+:\d\d:\d\d| 0:00:00| -:--:--)", text)
assert os.WEXITSTATUS(status) == 0, text[-500:]
assert lines, "no progress line on the terminal: %r" % text[:300]
shares = [float(l[0]) for l in lines]
assert shares == sorted(shares) and shares[-1] == 100.0, shares
assert "." * 20 not in text, "dots on a terminal"
piped = subprocess.run(args, capture_output=True, text=True)
assert "%  elapsed" not in piped.stderr
assert piped.stderr.count(".") >= 80 and "." * 40 in piped.stderr, piped.stderr[:200]
print("terminal: %d progress lines up to %.1f%%; not a terminal: dots" % (len(lines), shares[-1]))
PY
/usr/bin/python3 - "$bin" <<'PY'
import os, pty, random, re, sys, tempfile, time
vrim = sys.argv[1]
rng = random.Random(5)
work = tempfile.mkdtemp()
records = os.path.join(work, "records.fa")
with open(records, "w") as f:
    for i in range(1000):
        f.write(">r%d\n%s\n" % (i, "".join(rng.choice("ACGT") for _ in range(2000))))
start = time.time()
pid, fd = pty.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    os.execv(vrim, [vrim, "--threads", "2", records, "-d", "2"])
seen = []
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    now = time.time() - start
    seen += [(now, float(p)) for p in re.findall(rb"(\d+\.\d)%", chunk)]
_, status = os.waitpid(pid, 0)
end = time.time() - start
os.remove(records)
os.rmdir(work)
assert os.WEXITSTATUS(status) == 0 and seen and seen[-1][1] == 100.0, seen[-3:]
half = [p for t, p in seen if t <= end / 2]
assert half and half[-1] >= 20, "at half the run's %.1f s the line said %s%%" % (end, half[-1:])
print("many records: %.1f%% at half of %.1f s, %d lines" % (half[-1], end, len(seen)))
PY
