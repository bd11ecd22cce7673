"""Helpers shared by the vrim workflow: sample sheet, options, FASTA records, output formats."""
import contextlib
import gzip
import os
import re
import shlex

# File extension of each output format: the -d formats by number, the --format names.
EXTENSIONS = {"d0": "pos", "d1": "txt", "d2": "tsv", "d3": "tab", "d4": "bed", "d5": "psl",
              "blast6": "blast6", "bed6": "bed", "bedpe": "bedpe", "paf": "paf", "maf": "maf",
              "sam": "sam"}
# blast6's 12 standard columns, as blastn names them.
BLAST6_STD = ["qseqid", "sseqid", "pident", "length", "mismatch", "gapopen", "qstart", "qend",
              "sstart", "send", "evalue", "bitscore"]
NAME_RE = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")


class WorkflowError(Exception):
    pass


def is_gzip(path):
    with open(path, "rb") as f:
        return f.read(2) == b"\x1f\x8b"


def open_text(path):
    """A FASTA file, plain or gzip-compressed (by its magic bytes, not its name)."""
    with open(path, "rb") as f:
        magic = f.read(2)
    if magic == b"\x1f\x8b":
        return gzip.open(path, "rt", encoding="latin-1", newline="")
    return open(path, "r", encoding="latin-1", newline="")


def read_sheet(path):
    """Ordered (name, fasta path) pairs of a TSV sheet; '#' lines and blank lines are skipped.
    Relative FASTA paths are taken from the sheet's folder."""
    base = os.path.dirname(os.path.abspath(path))
    samples, seen = [], set()
    if not os.path.isfile(path):
        raise WorkflowError(f"samples={path}: no such sample sheet")
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) < 2:
                raise WorkflowError(f"{path}:{number}: expected name<TAB>fasta path")
            name, fasta = fields[0].strip(), fields[1].strip()
            if not NAME_RE.match(name) or "__" in name:
                raise WorkflowError(
                    f"{path}:{number}: sample name {name!r} must be letters, digits, '.', '_'"
                    " or '-', without '__'")
            if name in seen:
                raise WorkflowError(f"{path}:{number}: sample {name!r} listed twice")
            seen.add(name)
            fasta = fasta if os.path.isabs(fasta) else os.path.join(base, fasta)
            if not os.path.isfile(fasta) or not os.access(fasta, os.R_OK):
                raise WorkflowError(f"{path}:{number}: sample {name!r}: cannot read {fasta}")
            samples.append((name, fasta))
    if len(samples) < 2:
        raise WorkflowError(f"{path}: a comparison needs at least two samples")
    return samples


def sample_pairs(samples, mode):
    names = [n for n, _ in samples]
    if mode == "half":
        return [(a, b) for i, a in enumerate(names) for b in names[i + 1:]]
    if mode == "all":
        return [(a, b) for a in names for b in names if a != b]
    raise WorkflowError(f"pairs={mode!r}: expected half or all")


def parse_shards(text):
    m = re.fullmatch(r"\s*(\d+)\s*,\s*(\d+)\s*", str(text))
    if not m or int(m.group(1)) < 1 or int(m.group(2)) < 1:
        raise WorkflowError(f"shards={text!r}: expected K,L with K, L >= 1")
    return int(m.group(1)), int(m.group(2))


def option_value(words, short, long, default):
    """The value of the last -x / --long option of a vrim option list."""
    value = default
    for i, w in enumerate(words):
        if w in (short, long) and i + 1 < len(words):
            value = words[i + 1]
    return value


def format_value(words):
    """The value of the last --format of a vrim option list (None without one)."""
    value = None
    for i, w in enumerate(words):
        if w == "--format" and i + 1 < len(words):
            value = words[i + 1]
        elif w.startswith("--format="):
            value = w[len("--format="):]
    return value


def parse_options(text, sharded):
    """vrim's options as words, the output format ("d0".."d5" or a --format name), the sort
    rule and blast6's columns (None for the standard ones)."""
    words = shlex.split(str(text))
    for w in words:
        if w in ("-o", "--output"):
            raise WorkflowError("options: -o is set by the workflow")
        if w.startswith("--profile") or w.startswith("--save-profile") or w.startswith("--threads"):
            raise WorkflowError(f"options: {w} is set by the workflow")
        if sharded and w in ("-S", "--nbs"):
            raise WorkflowError("options: -S selects a record and cannot be combined with shards")
    sort = int(option_value(words, "-s", "--sort", "70"))
    fields = None
    named = format_value(words)
    if named is not None:
        name, *rest = named.split()
        if name not in EXTENSIONS or name.startswith("d"):
            raise WorkflowError(f"options: --format {named} is not a vrim format")
        if rest:
            fields = [f for r in rest for f in (BLAST6_STD if r == "std" else [r])]
        return words, name, sort, fields
    display = option_value(words, "-d", "--display", "1")
    if f"d{display}" not in EXTENSIONS:
        raise WorkflowError(f"options: -d {display} is not a vrim format")
    return words, f"d{display}", sort, None


def fasta_records(path):
    """Yields (header line, sequence lines) of each record, text unchanged."""
    header, lines = None, []
    with open_text(path) as f:
        for line in f:
            if line.startswith(">"):
                if header is not None or lines:
                    yield header, lines
                header, lines = line, []
            else:
                lines.append(line)
    if header is not None or lines:
        yield header, lines


def letters(lines):
    return sum(len(l.strip()) for l in lines)


def record_sizes(path):
    return [letters(lines) for _, lines in fasta_records(path)]


def balanced_groups(sizes, k):
    """Splits records (in file order) into min(k, records) contiguous groups of about equal
    letters; returns the index of the first record of each group."""
    n = len(sizes)
    k = max(1, min(k, n))
    prefix = [0]
    for s in sizes:
        prefix.append(prefix[-1] + s)
    starts = [0]
    for g in range(1, k):
        target = g * prefix[-1] / k
        lo, hi = starts[-1] + 1, n - (k - g)
        starts.append(min(range(lo, hi + 1), key=lambda i: (abs(prefix[i] - target), i)))
    return starts


def parse_windows(text):
    """windows=W,V: None for 0 (no windows), else (W, V) with 0 <= V < W."""
    text = str(text).strip()
    if text in ("", "0", "none", "no"):
        return None
    try:
        w, v = (int(x) for x in text.split(","))
    except ValueError:
        raise WorkflowError(f"windows={text!r}: expected W,V (window and overlap, in letters)")
    if w < 1 or v < 0:
        raise WorkflowError(f"windows={text!r}: expected W >= 1 and V >= 0")
    if v >= w:
        raise WorkflowError(f"windows={text!r}: the overlap {v} must be smaller than the window {w}")
    return w, v


def longest_seed(words):
    """The span of the longest seed the options give (-p, or the genome preset), else that of
    vrim's default seeds."""
    span = 15
    for i, w in enumerate(words[:-1]):
        if w in ("-p", "--pattern"):
            span = max(len(p) for p in words[i + 1].split(","))
    for i, w in enumerate(words):
        if (w == "--preset" and i + 1 < len(words) and words[i + 1] == "genome") or w == "--preset=genome":
            span = max(span, 16)
    return span


# The scan of a sequence flushes its chains every 32768 positions: windows that start on a
# multiple of this many letters see those flushes where the whole sequence's scan sees them.
WINDOW_GRAIN = 65536


def window_step(w, v):
    """Letters from one window's start to the next: W - V, down to a multiple of the grain
    when it spans one (the overlap then grows a little)."""
    step = w - v
    return step - step % WINDOW_GRAIN if step >= WINDOW_GRAIN else step


def window_starts(n, w, v):
    """Starts of the windows of a record of n letters (at least one window)."""
    step = window_step(w, v)
    starts = [0]
    while starts[-1] + w < n:
        starts.append(starts[-1] + step)
    return starts


def parse_script_args(argv):
    """--name value options and the other arguments of the merge scripts."""
    opts, files, i = {}, [], 0
    while i < len(argv):
        if argv[i].startswith("--"):
            opts[argv[i][2:]] = argv[i + 1]
            i += 2
        else:
            files.append(argv[i])
            i += 1
    return opts, files


@contextlib.contextmanager
def atomic_text(path):
    """A text file (latin-1, lines as written) that appears at path only when the block ends
    without an error; nothing is left at path or beside it otherwise."""
    tmp = f"{path}.tmp.{os.getpid()}"
    try:
        with open(tmp, "w", encoding="latin-1", newline="") as f:
            yield f
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)
