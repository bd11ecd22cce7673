#!/usr/bin/env python3
"""The man page against the usage text: rendered by groff with warnings on, it holds every
line that `vrim -h` prints, in the same order (its first line, the usage heading, as SYNOPSIS;
any other heading line as a section title, in capitals, without its colon). So a line added
to the usage, an option or a whole block, is in the page.

  man_page_check.py <vrim> <vrim.1>
"""
import shutil
import subprocess
import sys


def main():
    vrim, page = sys.argv[1], sys.argv[2]
    if not shutil.which("groff"):
        print("SKIP: groff is not installed")
        return 0
    usage = subprocess.run([vrim, "-h"], capture_output=True, text=True, check=True).stdout
    # Wide lines, so that no line of the usage is broken; ASCII, so that \- is "-".
    render = subprocess.run(
        ["groff", "-man", "-Tascii", "-ww", "-rLL=300n", "-P-cbou", page],
        capture_output=True,
        text=True,
    )
    if render.returncode != 0 or render.stderr:
        print(f"groff: status {render.returncode}: {render.stderr}")
        return 1
    shown = [line.strip() for line in render.stdout.splitlines()]
    at = 0
    for n, line in enumerate(usage.splitlines()):
        want = line.strip()
        if not want:
            continue
        title = "SYNOPSIS" if n == 0 else want.lstrip("* ").rstrip(" :").upper()
        for i in range(at, len(shown)):
            if shown[i] == want or (want.endswith(":") and shown[i] == title):
                at = i + 1
                break
        else:
            print(f"not in the man page (in order): {line!r}")
            return 1
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"):
        if section not in shown:
            print(f"no {section} section")
            return 1
    print(f"{sum(1 for l in usage.splitlines() if l.strip())} usage lines found in the page")
    return 0


if __name__ == "__main__":
    sys.exit(main())
