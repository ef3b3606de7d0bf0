#!/usr/bin/env python3
"""Reads an strace log (-f -y) of a program run and fails when the run wrote outside its own folder, read
anything from the source or build tree, or never opened a file it must have used.

Usage: check_trace.py TRACE CWD ALLOWED --forbid DIR... --require FILE...
A write is a successful open for writing or creating, or a successful mkdir, rename, link, unlink, rmdir,
truncate or mknod. Paths under ALLOWED, /dev and /proc may be written.
"""
import argparse
import os
import re
import sys

WRITE_FLAGS = re.compile(r"\bO_(WRONLY|RDWR|CREAT|TRUNC)\b")
LINE = re.compile(r"^(\d+) (\w+)\((.*)\) += (.*)$")
AT_PATH = re.compile(r'(?:AT_FDCWD|\d+)<([^>]*)>, "((?:[^"\\]|\\.)*)"')
PLAIN_PATH = re.compile(r'"((?:[^"\\]|\\.)*)"')
OPENS = {"open", "openat", "openat2", "creat"}


def joined_lines(lines):
    """Whole calls: a call another thread interrupted is split into "<unfinished ...>" and "resumed>"."""
    pending = {}
    for line in lines:
        line = line.rstrip("\n")
        pid, _, rest = line.partition(" ")
        if rest.endswith("<unfinished ...>"):
            pending[pid] = rest[: -len("<unfinished ...>")].rstrip()
        elif rest.startswith("<... ") and "resumed>" in rest:
            yield pid + " " + pending.pop(pid, "") + rest.split("resumed>", 1)[1]
        else:
            yield line


def under(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trace")
    parser.add_argument("cwd")
    parser.add_argument("allowed")
    parser.add_argument("--forbid", nargs="*", default=[])
    parser.add_argument("--require", nargs="*", default=[])
    args = parser.parse_args()

    writes, forbidden_reads, opened, calls = [], [], set(), 0
    with open(args.trace, encoding="utf-8", errors="replace") as trace:
        for line in joined_lines(trace):
            match = LINE.match(line)
            if not match:
                continue
            calls += 1
            pid, call, arguments, result = match.groups()
            if call in OPENS:
                resolved = re.match(r"^\d+<(.*)>$", result)
                if not resolved:
                    continue  # failed: nothing was opened
                path = resolved.group(1)
                opened.add(path)
                if any(under(path, folder) for folder in args.forbid):
                    forbidden_reads.append((pid, path))
                if call == "creat" or WRITE_FLAGS.search(arguments):
                    writes.append((pid, call, path))
                continue
            if result.split(" ")[0] != "0":
                continue
            if call.endswith("at") or call == "renameat2":  # paths relative to a folder descriptor
                pairs = AT_PATH.findall(arguments)
            else:
                pairs = [(args.cwd, path) for path in PLAIN_PATH.findall(arguments)]
            paths = [os.path.join(folder, path) for folder, path in pairs]
            if call in ("symlink", "symlinkat"):
                paths = paths[-1:]  # the link's target is only text
            writes.extend((pid, call, os.path.normpath(p)) for p in paths)

    outside = [(pid, call, path) for pid, call, path in writes
               if not any(under(path, folder) for folder in (args.allowed, "/dev", "/proc"))]
    missing = [path for path in args.require if path not in opened]
    for pid, call, path in outside:
        print(f"trace: process {pid} wrote outside {args.allowed}: {call} {path}", file=sys.stderr)
    for pid, path in forbidden_reads:
        print(f"trace: process {pid} opened {path}, which belongs to the source or build tree", file=sys.stderr)
    for path in missing:
        print(f"trace: nothing opened {path}", file=sys.stderr)
    if calls == 0:
        print("trace: the trace holds no calls", file=sys.stderr)
    ok = not outside and not forbidden_reads and not missing and calls > 0
    print(f"trace: {calls} calls, {len(writes)} writes, all inside {args.allowed}" if ok else "trace: FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
