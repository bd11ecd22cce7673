#!/usr/bin/env python3
"""Writes vrim.1 (and vrim.1.gz) from what `vrim -h` prints.

The page's option sections are the usage text itself, run from the built program, so that
every line the usage prints (the options, the extensions block and any block after it) is in
the page and none is copied by hand. The usage's first lines give the synopsis; each line
indented by at most two spaces that ends with a colon ("  Extensions (long options only):")
opens a section of its own; the rest is set as printed, without filling. The date is the one
of the version's entry in NEWS.md, so the page is the same at every build.

  make_manpage.py --version V --news NEWS.md --output build/vrim.1 -- [emulator...] vrim
"""
import argparse
import gzip
import re
import subprocess
import sys

NAME = "find local similarities between DNA sequences"
DESCRIPTION = (
    "vrim compares the sequences of one multi-FASTA file with each other, or those of two "
    "files with each other, on both strands: spaced seeds find hits, hits are extended "
    "without and then with gaps (X-drop), and alignments are kept by their Karlin-Altschul "
    "E-value. Files may be gzip-compressed. Results go to the standard output, or to the "
    "file of \\fB\\-o\\fR; the format is chosen with \\fB\\-d\\fR or \\fB\\-\\-format\\fR."
)
HEADER = re.compile(r"^(?: {0,2}|\* )([A-Za-z][^:]*?)\s*:\s*$")


def roff_text(line):
    """One printed line as a roff line: backslashes and hyphens escaped, no control start."""
    text = line.rstrip().replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def sections(usage):
    """[(title, lines)] of the usage text: the options, then each block after its heading."""
    lines = usage.splitlines()
    if not lines or not HEADER.match(lines[0]) or len(lines) < 2:
        sys.exit("make_manpage.py: the usage text does not start with its heading")
    synopsis = lines[1].strip()
    out = [("OPTIONS", [])]
    for line in lines[2:]:
        m = HEADER.match(line)
        if m:
            out.append((m.group(1).upper(), []))
        else:
            out[-1][1].append(line)
    return synopsis, out


def news_date(news, version):
    for line in news.splitlines():
        m = re.match(r"^##\s+(\S+)\s+\((\d{4}-\d{2}-\d{2})\)", line)
        if m and m.group(1) == version:
            return m.group(2)
    sys.exit(f"make_manpage.py: NEWS.md has no entry '## {version} (YYYY-MM-DD)'")


def page(usage, version, date):
    synopsis, parts = sections(usage)
    out = [
        f'.TH VRIM 1 "{date}" "vrim {version}" "User Commands"',
        ".SH NAME",
        f"vrim \\- {NAME}",
        ".SH SYNOPSIS",
        ".nf",
        roff_text(synopsis),
        ".fi",
        ".SH DESCRIPTION",
        DESCRIPTION,
    ]
    for title, body in parts:
        while body and not body[-1].strip():
            body.pop()
        out += [f".SH {roff_text(title)}", ".nf"]
        out += [".sp" if not line.strip() else roff_text(line) for line in body]
        out.append(".fi")
    out += [
        ".SH EXIT STATUS",
        "0 on success; 1 on an error (bad options or input, a file that cannot be read or "
        "written), with a message on the standard error.",
        ".SH COPYRIGHT",
        "MIT licence: see /usr/share/doc/vrim/copyright.",
    ]
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--version", required=True)
    ap.add_argument("--news", required=True)
    ap.add_argument("--output", required=True)
    ap.add_argument("program", nargs="+", help="the vrim binary, after an emulator if any")
    args = ap.parse_args()
    run = subprocess.run(args.program + ["-h"], capture_output=True, text=True)
    if run.returncode != 0 or not run.stdout:
        sys.exit(f"make_manpage.py: {' '.join(args.program)} -h failed ({run.returncode})")
    with open(args.news, encoding="utf-8") as f:
        date = news_date(f.read(), args.version)
    text = page(run.stdout, args.version, date)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    # Compressed as Debian ships man pages: level 9, no name or time in the header.
    with open(args.output + ".gz", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as z:
            z.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
