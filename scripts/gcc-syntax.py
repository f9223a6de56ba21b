#!/usr/bin/env python3
"""GCC's warnings over every source the builds compile, kept cheap by parsing sources in batches.

The tests build with clang; this pass lets GCC's checks (the project's warning set, as the GCC
build folder's compile commands carry it) see the same sources, with -fsyntax-only: no code
generation, no linking. What makes it affordable is the batch: one translation unit #includes up
to --batch .cpp files of one folder that share the same compile command, so the heavy headers
(the standard library, GoogleTest, SDL) are parsed once per batch instead of once per file.

A batch is trusted only when GCC says nothing about it. Putting files together makes
diagnostics of its own (two files' file-local names colliding, a macro of one file reaching the
next), so a batch with errors is tried again without the files they stand in, and those files
together once more, then one by one; the files a batch's warnings name are compiled alone, exactly
as their own compile command says. Every warning reported therefore comes from a file compiled on
its own, at its real file and line; a batch whose warnings are all ones a single file already
showed (a header's warning seen by many batches) is not narrowed further. Each program's entry
(main, the fuzzers' LLVMFuzzerTestOneInput) is renamed per file inside a batch.

Sources no GCC compile command names (the fuzz targets, which only clang builds) are checked
with the command of another build folder (--also, the clang build): its include folders and
definitions, GCC's own warning set and language flags. tests/layers/fixture is never compiled
(it holds includes the layer check must refuse) and is not checked.

Usage: gcc-syntax.py <gcc-build-folder> [--also <build-folder>] [--jobs N] [--batch N] [--verbose]
Ends with status 1 on any warning or error, printing each once with its file and line; says at
the end how long it took and how much processor time its compilers used.
"""
import argparse
import json
import os
import re
import resource
import shlex
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait

# Arguments that name an output or a dependency file, with the argument after them.
OUTPUT_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
# A diagnostic's first line: "<file>:<line>:<column>: warning|error: <text>".
DIAGNOSTIC = re.compile(r"^(?P<where>[^\s:][^:]*:\d+:(?:\d+:)?) (?P<kind>warning|error|fatal error): (?P<text>.*)$")
# Flags taken from another compiler's command for a source GCC's own folder does not compile.
PORTABLE_WITH_VALUE = {"-I", "-isystem", "-D", "-include", "-iquote"}
PORTABLE_PREFIXES = ("-I", "-isystem", "-D", "-iquote")


def command_of(entry):
    """The entry's compiler and flags without the source, the output and the dependency file."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    flags = []
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in OUTPUT_WITH_VALUE:
            skip = True
            continue
        if a == "-c" or a.startswith("-M") or os.path.normpath(os.path.join(entry["directory"], a)) == source:
            continue
        flags.append(a)
    return args[0], flags


def portable_flags(flags):
    """The include folders and definitions of a command, which any compiler reads the same."""
    out = []
    take = False
    clang_own = False
    for a in flags:
        # What follows -Xclang is clang's alone (the precompiled header it loads, and the header
        # behind it), never an include or a definition of the source's.
        if clang_own:
            clang_own = False
        elif a == "-Xclang":
            clang_own = True
        elif take:
            out.append(a)
            take = False
        elif a in PORTABLE_WITH_VALUE:
            out.append(a)
            take = True
        elif a.startswith(PORTABLE_PREFIXES):
            out.append(a)
    return out


def load(folder):
    with open(os.path.join(folder, "compile_commands.json")) as f:
        return json.load(f)


def gather(gcc_folder, also_folder):
    """(directory, compiler, flags) -> sorted sources: one group per distinct compile command."""
    groups = {}
    seen = set()
    gcc_entries = [e for e in load(gcc_folder) if e["file"].endswith(".cpp")]
    compiler = None
    language = None
    for e in gcc_entries:
        cc, flags = command_of(e)
        compiler = compiler or cc
        # GCC's flags apart from the include folders and definitions: the warning set and the
        # language, the same for every target of the project.
        own = [a for a in flags if a not in portable_flags(flags)]
        language = language if language is not None else own
        source = os.path.normpath(os.path.join(e["directory"], e["file"]))
        if source in seen:
            continue
        seen.add(source)
        groups.setdefault((e["directory"], cc, tuple(flags)), []).append(source)
    if also_folder:
        for e in load(also_folder):
            source = os.path.normpath(os.path.join(e["directory"], e["file"]))
            if not source.endswith(".cpp") or source in seen:
                continue
            seen.add(source)
            _, flags = command_of(e)
            key = (e["directory"], compiler, tuple(language + portable_flags(flags)))
            groups.setdefault(key, []).append(source)
    return groups


def batches_of(groups, size):
    """Batches of at most `size` sources of one folder and one compile command."""
    out = []
    for (directory, cc, flags), sources in groups.items():
        by_folder = {}
        for s in sorted(sources):
            by_folder.setdefault(os.path.dirname(s), []).append(s)
        for files in by_folder.values():
            # Even batches: a folder of 17 files is two of 9 and 8, not 16 and 1.
            count = -(-len(files) // size)
            per = -(-len(files) // count)
            for i in range(0, len(files), per):
                out.append((directory, cc, flags, files[i:i + per], 0))
    # The biggest first, so that the last ones to finish are small.
    out.sort(key=lambda b: -len(b[3]))
    return out


def parse(stderr, members):
    """The diagnostics of a compiler's output, each as (first line, kind, whole block, the batch's
    files it names). A file counts when the diagnostic stands in it, when the header it stands in
    was included through it, or, for a warning, when a note names it (a template of one file's
    header instantiated by another); GCC gives a header's include chain only when it changes, so
    the last chain holds until the next."""
    blocks = []
    context = []
    chain = set()
    for line in stderr.splitlines():
        m = DIAGNOSTIC.match(line)
        if m:
            if any(c.startswith(("In file included from", "                 from")) for c in context):
                chain = {f for f in members if any(f + ":" in c for c in context)}
            where = m.group("where").split(":")[0]
            named = {where} if where in members else set(chain)
            blocks.append([m.group(0), m.group("kind"), context + [line], named])
            context = []
        elif line.startswith(("In file included from", "                 from")) or re.match(r"^[^\s:][^:]*: (In|At) ", line):
            context.append(line)
        elif blocks:
            blocks[-1][2].append(line)
            if blocks[-1][1] == "warning":
                blocks[-1][3] |= {f for f in members if f + ":" in line}
    return [(first, kind, block, named) for first, kind, block, named in blocks]


# Names every program defines once: in a batch each file's own is renamed, so that a batch of
# fuzz targets or tool entries does not collide on them. A file compiled alone keeps its names.
ENTRY_NAMES = ("main", "LLVMFuzzerTestOneInput", "LLVMFuzzerInitialize")


class Check:
    def __init__(self, scratch, verbose):
        self.scratch = scratch
        self.verbose = verbose
        self.lock = threading.Lock()
        self.confirmed = {}  # first line of a warning -> its block, from a single file's compile
        self.errors = {}
        self.counter = 0
        self.compiles = 0
        self.splits = 0

    def compile(self, batch):
        directory, cc, flags, files, _ = batch
        if len(files) == 1:
            source = files[0]
        else:
            with self.lock:
                self.counter += 1
                n = self.counter
            source = os.path.join(self.scratch, f"batch{n}.cpp")
            with open(source, "w") as f:
                for i, s in enumerate(files):
                    for name in ENTRY_NAMES:
                        f.write(f"#define {name} {name}_{i}\n")
                    f.write(f'#include "{s}"\n')
                    for name in ENTRY_NAMES:
                        f.write(f"#undef {name}\n")
        p = subprocess.run([cc, *flags, "-fsyntax-only", source], cwd=directory,
                           capture_output=True, text=True)
        with self.lock:
            self.compiles += 1
        if len(files) > 1:
            os.unlink(source)
        return p.returncode, p.stderr

    def judge(self, batch, rc, stderr):
        """The batches to try next, none when this batch's word is final.

        A single file's diagnostics are GCC's word on it. A batch with errors is tried again
        without the files the errors stand in (file-local names colliding, mostly), and those
        files together once more, then one by one. A batch with warnings has the files they name
        compiled alone; its other files are clean, as in a batch without diagnostics."""
        directory, cc, flags, files, generation = batch
        members = set(files)
        blocks = parse(stderr, members)
        if len(files) == 1:
            with self.lock:
                for first, kind, block, _ in blocks:
                    target = self.confirmed if kind == "warning" else self.errors
                    target.setdefault(first, "\n".join(block))
                if rc != 0 and not any(kind != "warning" for _, kind, _, _ in blocks):
                    self.errors.setdefault(files[0], f"{files[0]}: gcc ended with status {rc}\n{stderr}")
            return []
        # GCC says a type "uses the anonymous namespace" only of types outside the main file:
        # said of a .cpp of the batch it comes from the batch alone (a header's stays).
        blocks = [b for b in blocks if not ("[-Wsubobject-linkage]" in b[0]
                                            and b[0].split(":")[0] in members)]
        if rc == 0 and not blocks:
            return []
        with self.lock:
            self.splits += 1
            if self.verbose:
                print(f"split {len(files)} files of {os.path.dirname(files[0])}: {blocks[0][0] if blocks else rc}",
                      file=sys.stderr, flush=True)
            fresh = [b for b in blocks if not (b[1] == "warning" and b[0] in self.confirmed)]
        if rc == 0 and blocks and not fresh:
            return []
        errors = [b for b in blocks if b[1] != "warning"]
        culprits = set().union(*(b[3] for b in (errors or fresh)))
        half = len(files) // 2
        halves = [(directory, cc, flags, files[:half], generation + 1),
                  (directory, cc, flags, files[half:], generation + 1)]
        if rc != 0 and not errors or not culprits:
            return halves  # nothing to go by
        alone = [(directory, cc, flags, [f], generation + 1) for f in sorted(culprits)]
        if not errors:
            return alone
        rest = [f for f in files if f not in culprits]
        if not rest:
            return halves  # every file in error: something of the first reaches the others
        out = [(directory, cc, flags, rest, generation + 1)]
        if generation == 0 and len(culprits) > 1:
            return out + [(directory, cc, flags, sorted(culprits), generation + 1)]
        return out + alone


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("folder", help="a build folder configured with g++ (compile_commands.json)")
    ap.add_argument("--also", help="another build folder, for the sources GCC's does not compile")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--batch", type=int, default=16, help="most sources in one batch")
    ap.add_argument("--verbose", action="store_true", help="say why each batch was split")
    args = ap.parse_args()

    start = time.monotonic()
    groups = gather(args.folder, args.also)
    batches = batches_of(groups, max(1, args.batch))
    sources = sum(len(b[3]) for b in batches)
    with tempfile.TemporaryDirectory(prefix="gcc-syntax-") as scratch, ThreadPoolExecutor(args.jobs) as pool:
        check = Check(scratch, args.verbose)
        pending = {pool.submit(check.compile, b): b for b in batches}
        while pending:
            done, _ = wait(pending, return_when=FIRST_COMPLETED)
            for f in done:
                batch = pending.pop(f)
                rc, stderr = f.result()
                for half in check.judge(batch, rc, stderr):
                    pending[pool.submit(check.compile, half)] = half

    for block in check.errors.values():
        print(block)
    for block in check.confirmed.values():
        print(block)
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"gcc check: {sources} sources in {len(batches)} batches ({check.compiles} compiles), "
          f"{check.splits} split, {len(check.confirmed)} warnings, {len(check.errors)} errors; "
          f"{time.monotonic() - start:.0f} s, compilers {used.ru_utime + used.ru_stime:.0f} s of processor time")
    if check.confirmed or check.errors:
        print("gcc check: FAILED, the warnings above are GCC's, at the file and line each names", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
