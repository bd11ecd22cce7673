#!/usr/bin/env python3
"""bgzip data cut at a block boundary: fmt_first.fa as one BGZF block without the
end-of-file block that bgzip writes last (the file reads back whole with `gzip -dc`).

  gen_bgzf.py DATA_DIR   writes DATA_DIR/fmt_first_noeof.fa.bgz
"""
import os
import struct
import sys
import zlib


def bgzf_block(data):
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = comp.compress(data) + comp.flush()
    # Header with FEXTRA: the "BC" subfield holds the block size minus one.
    size = 18 + len(body) + 8
    head = struct.pack("<BBBBIBBHBBHH", 0x1F, 0x8B, 8, 4, 0, 0, 0xFF, 6, ord("B"), ord("C"), 2,
                       size - 1)
    return head + body + struct.pack("<II", zlib.crc32(data), len(data))


def main():
    data_dir = sys.argv[1]
    with open(os.path.join(data_dir, "fmt_first.fa"), "rb") as f:
        text = f.read()
    with open(os.path.join(data_dir, "fmt_first_noeof.fa.bgz"), "wb") as f:
        f.write(bgzf_block(text))


if __name__ == "__main__":
    main()
