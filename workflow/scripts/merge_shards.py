#!/usr/bin/env python3
"""Merges the shard results of one pair into one result file.

usage: merge_shards.py --format F --sort S --groups K,L --out FILE --log FILE SHARD...
F is d0..d5 (the -d formats) or a --format name. SHARD files come in (first-file group,
second-file group) order: (1,1), (1,2), ... (K,L).

Where the single run's order can be rebuilt from the shards, the merge writes it:
  - -s 10-18, 30-38, 70-78 with the second file unsplit (L = 1): the first-file groups are
    contiguous record ranges and these rules keep first-file records in file order, so the
    shards follow each other in group order;
  - -s 20-28 with the first file unsplit (K = 1): likewise for second-file records.
Otherwise the shards are written one after the other in (K, L) order, each with the order its
own run gives its records. Headers come once: the table header line of -d 2, 3 and 4, MAF's
header, SAM's @HD and @PG lines and its @SQ lines (every first-file record once, in file
order); a BED/PSL track line that repeats the one before it is dropped. SAM: each query keeps
one primary record, the one the single run makes primary (the best by score, then position);
the other shards' primaries become supplementary records with hard clips, as there.
"""
import re
import sys

import vrimwf

TABLE_HEADER = ("d2", "d3", "d4")
CIGAR_OP = re.compile(r"(\d+)([MIDNSHP=X])")


def single_run_order(sort, k, l):
    rule = sort // 10
    return (k == 1 and l == 1) or (l == 1 and rule in (1, 3, 7)) or (k == 1 and rule == 2)


def shard_body(fmt, index, lines, sam_header):
    """The lines of one shard without the headers that the merged file holds once."""
    if fmt in TABLE_HEADER and lines and lines[0].startswith("#") and index > 0:
        return lines[1:]
    if fmt == "maf" and lines and lines[0].startswith("##maf"):
        return lines[2:] if index > 0 else lines
    if fmt == "sam":
        body = []
        for line in lines:
            if line.startswith("@"):
                if line not in sam_header:
                    sam_header.append(line)
            else:
                body.append(line)
        return body
    return lines


def sam_rank(fields, refs):
    """The single run's order for choosing a query's primary record: higher score, earlier
    reference record, position, forward strand, then the query range and reference end."""
    flag, pos = int(fields[1]), int(fields[3]) - 1
    ops = [(int(n), o) for n, o in CIGAR_OP.findall(fields[5])]
    lead = ops[0][0] if ops[0][1] in "SH" else 0
    trail = ops[-1][0] if ops[-1][1] in "SH" and len(ops) > 1 else 0
    qlen = sum(n for n, o in ops if o in "MIS=XH")
    span = sum(n for n, o in ops if o in "MDN=X")
    index, size = refs[fields[2]]
    score = int(next(f[5:] for f in fields[11:] if f.startswith("AS:i:")))
    if flag & 16:
        begin_r, end_r, end_l = trail, qlen - lead, size - pos
    else:
        begin_r, end_r, end_l = lead, qlen - trail, pos + span
    return (-score, index, pos, flag & 16 != 0, begin_r, end_r, end_l)


def demote(fields):
    """A primary record as a supplementary one: flag 2048, hard clips, the aligned letters."""
    ops = [(int(n), o) for n, o in CIGAR_OP.findall(fields[5])]
    lead = ops[0][0] if ops[0][1] == "S" else 0
    trail = ops[-1][0] if ops[-1][1] == "S" and len(ops) > 1 else 0
    fields[1] = str(int(fields[1]) | 2048)
    fields[5] = fields[5].replace("S", "H")
    fields[9] = fields[9][lead:len(fields[9]) - trail]


def settle_sam_primaries(body, header):
    """One primary record per query across the shards."""
    refs = {}
    for line in header:
        if line.startswith("@SQ"):
            tags = dict(t.split(":", 1) for t in line.rstrip("\n").split("\t")[1:])
            refs[tags["SN"]] = (len(refs), int(tags["LN"]))
    records = [line.rstrip("\n").split("\t") for line in body]
    best = {}
    for k, f in enumerate(records):
        if int(f[1]) & 2048:
            continue
        rank = sam_rank(f, refs)
        if f[0] not in best or rank < best[f[0]][0]:
            best[f[0]] = (rank, k)
    keep = {k for _, k in best.values()}
    for k, f in enumerate(records):
        if not int(f[1]) & 2048 and k not in keep:
            demote(f)
    return ["\t".join(f) + "\n" for f in records]


def main():
    opts, shards = vrimwf.parse_script_args(sys.argv[1:])
    fmt, sort = opts["format"], int(opts["sort"])
    k, l = (int(x) for x in opts["groups"].split(","))
    exact = single_run_order(sort, k, l)
    out_path = opts["out"]
    sam_header, body, last_track = [], [], None
    for index, shard in enumerate(shards):
        with open(shard, encoding="latin-1", newline="") as f:
            lines = f.readlines()
        for line in shard_body(fmt, index, lines, sam_header):
            if line.startswith("track ") and fmt in ("d4", "d5"):
                if not exact and line == last_track:
                    continue
                last_track = line
            body.append(line)
    if fmt == "sam":
        order = {"@HD": 0, "@SQ": 1}
        sam_header.sort(key=lambda line: order.get(line[:3], 2))
        body = settle_sam_primaries(body, sam_header)
    with vrimwf.atomic_text(out_path) as out:
        out.writelines(sam_header)
        out.writelines(body)
    with open(opts["log"], "w") as log:
        log.write(f"shards: {k} x {l}\norder: {'single run' if exact else 'by shard'}\n")


if __name__ == "__main__":
    main()
