#!/usr/bin/env python3
"""Reads an strace log (-f -y) of a program run and fails when the run wrote outside its own folder, read
anything from the source or build tree, or never opened a file it must have used.

Usage: check_trace.py TRACE CWD ALLOWED --forbid DIR... --require FILE...
A write is a successful open for writing or creating, or a successful mkdir, rename, link, unlink, rmdir,
truncate or mknod. Paths under ALLOWED, /dev and /proc may be written. Relative paths are resolved against
each process's working folder, followed through chdir, fchdir and the clone family (CWD at the start).
"""
import argparse
import os
import re
import sys

WRITE_FLAGS = re.compile(r"\bO_(WRONLY|RDWR|CREAT|TRUNC)\b")
LINE = re.compile(r"^(\d+) +(\w+)\((.*)\) += (.*)$")  # strace pads short process ids
AT_PATH = re.compile(r'(?:AT_FDCWD|\d+)<([^>]*)>, "((?:[^"\\]|\\.)*)"')
PLAIN_PATH = re.compile(r'"((?:[^"\\]|\\.)*)"')
OPENS = {"open", "openat", "openat2", "creat"}
FORKS = {"clone", "clone3", "fork", "vfork"}


def joined_lines(lines):
    """Whole calls: a call another thread interrupted is split into "<unfinished ...>" and "resumed>"."""
    pending = {}
    for line in lines:
        line = line.rstrip("\n")
        pid, _, rest = line.partition(" ")
        rest = rest.lstrip(" ")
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

    with open(args.trace, encoding="utf-8", errors="replace") as trace:
        calls = [match.groups() for match in map(LINE.match, joined_lines(trace)) if match]
    # A child's first calls can come before its parent's clone returns in the log.
    parent_of = {result: pid for pid, call, _, result in calls if call in FORKS and result.isdigit()}
    cwd = {}

    def folder_of(pid):
        if pid not in cwd:
            cwd[pid] = folder_of(parent_of[pid]) if pid in parent_of else args.cwd
        return cwd[pid]

    writes, forbidden_reads, opened = [], [], set()
    for pid, call, arguments, result in calls:
        if call in FORKS and result.isdigit():
            cwd.setdefault(result, folder_of(pid))
            continue
        if call in ("chdir", "fchdir") and result.split(" ")[0] == "0":
            paths = re.findall(r"^\d+<([^>]*)>", arguments) or PLAIN_PATH.findall(arguments)
            cwd[pid] = os.path.normpath(os.path.join(folder_of(pid), paths[0]))
            continue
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
            pairs = [(folder_of(pid), path) for path in PLAIN_PATH.findall(arguments)]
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
    if not calls:
        print("trace: the trace holds no calls", file=sys.stderr)
    ok = not outside and not forbidden_reads and not missing and calls
    print(f"trace: {len(calls)} calls, {len(writes)} writes, all inside {args.allowed}" if ok else "trace: FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
