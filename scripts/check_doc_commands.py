#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every command of README.md and docs/*.md against a build tree.

    python3 scripts/check_doc_commands.py BUILD_DIR [--list] [FILE...]

A command is a line starting with "$ " inside a fenced block tagged sh (a line
ending in a backslash goes on on the next); a fenced block tagged python is run
whole by the interpreter. An HTML comment right after a block changes what is
run:

    <!-- doc-test: skip: WHY -->      the block is not run
    <!-- doc-test: WHAT THE SHORT FORM IS
    $ COMMAND
    -->                               the comment's commands are run instead

Each command runs in a folder of its own holding `build` (the build tree), a
copy of `docs/` and links to the rest of the source folder, so that it runs as
written from the source folder (what it writes into docs/ goes to the copy), with the
build's programs first on PATH, PYTHONPATH on the build's Python package and
QT_QPA_PLATFORM=offscreen. It fails when a command exits with another status
than 0. A command that needs a part the build leaves out (ZANTROC_DOC_PARTS
lists those it has: gui, python, mpi) is skipped.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FENCE = re.compile(r"^```(\w*)\s*$")
COMMENT = re.compile(r"^<!-- doc-test:(.*)$")


class Block:
    def __init__(self, where, kind, lines):
        self.where = where          # "FILE:LINE" of the block's first line
        self.kind = kind            # "sh" or "python"
        self.lines = lines          # the commands, or the program's lines
        self.skip = None            # why the block is not run
        self.short = None           # what the short form stands for


def commands(lines):
    """The "$ " commands of lines, continuation lines joined."""
    out, current = [], None
    for line in lines:
        if current is not None:
            current += "\n" + line
        elif line.startswith("$ "):
            current = line[2:]
        else:
            continue
        if current.endswith("\\"):
            continue
        out.append(current)
        current = None
    if current is not None:
        out.append(current)
    return out


def read_blocks(path):
    name = os.path.relpath(path, SOURCE)
    text = open(path, encoding="utf-8").read().split("\n")
    blocks, i = [], 0
    while i < len(text):
        m = FENCE.match(text[i])
        if not m or not m.group(1):
            # A fence without a tag: skip to its end, so that its lines are
            # not read as fences or comments.
            if m:
                i += 1
                while i < len(text) and not FENCE.match(text[i]):
                    i += 1
            i += 1
            continue
        kind, start = m.group(1), i + 1
        i += 1
        body = []
        while i < len(text) and not FENCE.match(text[i]):
            body.append(text[i])
            i += 1
        i += 1
        if kind not in ("sh", "python"):
            continue
        block = Block(f"{name}:{start}", kind, commands(body) if kind == "sh" else body)
        c = COMMENT.match(text[i]) if i < len(text) else None
        if c:
            rest = c.group(1).strip()
            if rest.startswith("skip:"):
                block.skip = rest[len("skip:"):].strip().removesuffix("-->").strip()
                if not block.skip:
                    sys.exit(f"{name}:{i + 1}: a skip says why")
                i += 1
            else:
                block.short = rest
                i += 1
                comment = []
                while i < len(text) and text[i].strip() != "-->":
                    comment.append(text[i])
                    i += 1
                i += 1
                block.lines = commands(comment)
                if not block.short or not block.lines:
                    sys.exit(f"{name}:{i}: a short form says what it stands for and holds its commands")
        blocks.append(block)
    return blocks


def needs(block):
    """The parts of the build a block needs."""
    text = "\n".join(block.lines)
    parts = set()
    if block.kind == "python" or "python" in text:
        parts.add("python")
    # The map and the plots, or the dialog itself.
    if re.search(r"--map|--plot", text) or (block.kind == "sh" and re.search(r"(^|[\s;|&])zantroc(\s|$)", text)):
        parts.add("gui")
    if "mpirun" in text:
        parts.add("mpi")
    return parts


def main(argv):
    listing = "--list" in argv
    argv = [a for a in argv if a != "--list"]
    if not argv:
        sys.exit(__doc__)
    build = os.path.abspath(argv[0])
    files = argv[1:] or [os.path.join(SOURCE, "README.md")] + sorted(
        os.path.join(SOURCE, "docs", f) for f in os.listdir(os.path.join(SOURCE, "docs")) if f.endswith(".md"))
    have = set(os.environ.get("ZANTROC_DOC_PARTS", "gui python mpi").split())
    python = os.environ.get("ZANTROC_PYTHON", sys.executable)

    env = dict(os.environ)
    env["PATH"] = os.pathsep.join(
        [os.path.join(build, d) for d in ("app", "cli", "sweep", "optimize", "uncertainty")] + [env.get("PATH", "")])
    env["PYTHONPATH"] = os.path.join(build, "python")
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["MPLBACKEND"] = "Agg"
    env["ZANTROC_BUILD_DIR"] = build
    env["ZANTROC_SOURCE_DIR"] = SOURCE
    # mpirun refuses root unless told; the test machines run as root.
    env["OMPI_ALLOW_RUN_AS_ROOT"] = "1"
    env["OMPI_ALLOW_RUN_AS_ROOT_CONFIRM"] = "1"

    failed, ran, skipped = [], 0, 0
    for path in files:
        for block in read_blocks(path):
            missing = needs(block) - have
            if block.skip or missing:
                why = block.skip or "the build has no " + ", ".join(sorted(missing))
                print(f"skip {block.where}: {why}")
                skipped += 1
                continue
            runs = block.lines if block.kind == "sh" else ["\n".join(block.lines)]
            for command in runs:
                shown = command if block.kind == "sh" else "(the Python block)"
                if listing:
                    print(f"run  {block.where}: {shown}" + (f"   [short form: {block.short}]" if block.short else ""))
                    continue
                folder = tempfile.mkdtemp(prefix="doc-command.")
                try:
                    os.symlink(build, os.path.join(folder, "build"))
                    shutil.copytree(os.path.join(SOURCE, "docs"), os.path.join(folder, "docs"))
                    for entry in os.listdir(SOURCE):
                        if entry not in ("build", "docs") and not entry.startswith("."):
                            os.symlink(os.path.join(SOURCE, entry), os.path.join(folder, entry))
                    if block.kind == "sh":
                        argv_ = ["sh", "-ec", command]
                    else:
                        argv_ = [python, "-c", command]
                    started = time.monotonic()
                    r = subprocess.run(argv_, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
                finally:
                    shutil.rmtree(folder, ignore_errors=True)
                ran += 1
                status = "ok  " if r.returncode == 0 else f"FAIL (status {r.returncode})"
                print(f"{status} {block.where} ({time.monotonic() - started:.1f} s): {shown}")
                if r.returncode != 0:
                    failed.append(block.where)
                    sys.stdout.write(r.stdout.decode(errors="replace")[-4000:])
    if listing:
        return 0
    print(f"{ran} commands run, {skipped} blocks skipped, {len(failed)} failed")
    if ran == 0:
        print("no command ran: nothing was checked")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
