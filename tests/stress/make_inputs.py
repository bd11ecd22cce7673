#!/usr/bin/env python3
"""Writes the inputs of the stress runs into the folder given as argument."""
import os
import random
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(7)


def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def bases(n):
    return bytes(rng.choice(b"ACGT") for _ in range(n))


# 1,000,000 records of one letter each.
put("one_letter_1m.fa", b"".join(b">r%d\n%c\n" % (i, b"ACGT"[i % 4]) for i in range(1000000)))
# 50 MB of sequence on one line, no final newline (fast: repeat a random 1 MB block
# with a changing prefix so that the repeats are not exact).
block = bases(1 << 20)
parts = [b">big\n"]
for i in range(50):
    parts.append(bases(64) + block[64:])
put("one_line_50mb.fa", b"".join(parts))
# N only.
put("n_only.fa", b">n\n" + b"N" * 100000 + b"\n")
# Binary garbage.
put("garbage.bin", bytes(rng.getrandbits(8) for _ in range(1 << 20)))
# 100,000 short records.
put("short_100k.fa", b"".join(b">s%d\n%s\n" % (i, bases(20 + i % 30)) for i in range(100000)))
# A 200 kb two-record file with a planted similarity, in LF and CRLF forms.
a = bases(100000)
b = bytearray(a[20000:60000])
for i in range(0, len(b), 17):
    b[i] = rng.choice(b"ACGT")
lf = b">x\n" + b"\n".join(a[i:i + 60] for i in range(0, len(a), 60)) + b"\n"
lf += b">y\n" + b"\n".join(bytes(b)[i:i + 60] for i in range(0, len(b), 60)) + b"\n"
put("pair_lf.fa", lf)
put("pair_crlf.fa", lf.replace(b"\n", b"\r\n"))
