#!/usr/bin/env bash
# Progress on a terminal: vrim run with its error stream on a pseudo-terminal draws a line
# with the share done, the elapsed time and the time left, redrawn in place, ending at
# 100.0%, and no dot; with the error stream on a file the same run writes its 80 dots.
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
