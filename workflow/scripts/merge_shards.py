#!/usr/bin/env python3
"""Merges the shard results of one pair into one result file.

usage: merge_shards.py --display D --sort S --groups K,L --out FILE --log FILE SHARD...
SHARD files come in (first-file group, second-file group) order: (1,1), (1,2), ... (K,L).

Where the single run's order can be rebuilt from the shards, the merge writes it:
  - -s 10-18, 30-38, 70-78 with the second file unsplit (L = 1): the first-file groups are
    contiguous record ranges and these rules keep first-file records in file order, so the
    shards follow each other in group order;
  - -s 20-28 with the first file unsplit (K = 1): likewise for second-file records.
Otherwise the shards are written one after the other in (K, L) order, each with the order its
own run gives its records; the format's header line appears once and a BED/PSL track line
that repeats the one before it is dropped.
"""
import sys

import vrimwf


def single_run_order(sort, k, l):
    rule = sort // 10
    return (k == 1 and l == 1) or (l == 1 and rule in (1, 3, 7)) or (k == 1 and rule == 2)


def main():
    opts, shards = vrimwf.parse_script_args(sys.argv[1:])
    display, sort = int(opts["display"]), int(opts["sort"])
    k, l = (int(x) for x in opts["groups"].split(","))
    exact = single_run_order(sort, k, l)
    has_header = display in (2, 3, 4)
    out_path = opts["out"]
    last_track = None
    with vrimwf.atomic_text(out_path) as out:
        for index, shard in enumerate(shards):
            with open(shard, encoding="latin-1", newline="") as f:
                lines = f.readlines()
            if has_header and lines and lines[0].startswith("#"):
                if index > 0:
                    lines = lines[1:]
            for line in lines:
                if line.startswith("track "):
                    if not exact and line == last_track:
                        continue
                    last_track = line
                out.write(line)
    with open(opts["log"], "w") as log:
        log.write(f"shards: {k} x {l}\norder: {'single run' if exact else 'by shard'}\n")


if __name__ == "__main__":
    main()
