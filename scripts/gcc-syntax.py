#!/usr/bin/env python3
"""Runs every compile command of a GCC build folder with -fsyntax-only and reports the warnings.

The tests build with clang; this pass lets GCC's checks see the same sources without code
generation or linking. scripts/test.sh does not run it: over every source it needs some 25 minutes
of processor time, which the test command's 30 minutes on two cores cannot hold beside the
sanitizer build. It says at the end how long it
took and how much processor time its compilers used (the figure that does not depend on what else
the machine is doing). Usage: gcc-syntax.py <build-folder> [jobs] [--werror]
"""
import json
import resource
import time
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def run(entry, werror):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    # Drop the output file: a syntax-only pass writes nothing.
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a in ("-MD", "-MMD") or a.startswith("-MF") or a.startswith("-MT") or a.startswith("-MQ"):
            if a in ("-MF", "-MT", "-MQ"):
                skip = True
            continue
        out.append(a)
    out.append("-fsyntax-only")
    if werror:
        out.append("-Werror")
    p = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], p.returncode, p.stderr


def main():
    folder = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 3
    werror = "--werror" in sys.argv
    with open(f"{folder}/compile_commands.json") as f:
        entries = json.load(f)
    failed = 0
    warnings = set()
    start = time.monotonic()
    with ThreadPoolExecutor(jobs) as pool:
        for file, rc, err in pool.map(lambda e: run(e, werror), entries):
            if err:
                sys.stdout.write(err)
                sys.stdout.flush()
            for line in err.splitlines():
                if ": warning: " in line or (": error: " in line and "[-W" in line):
                    warnings.add(line)
            if rc != 0:
                failed += 1
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"gcc syntax pass: {len(entries)} files, {len(warnings)} distinct warnings, {failed} failed; "
          f"{time.monotonic() - start:.0f} s, compilers {used.ru_utime + used.ru_stime:.0f} s of processor time")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
