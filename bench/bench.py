#!/usr/bin/env python3
"""Times an unattended NAME run of vdx on a tree against `find`.

    bench/bench.py --vdx build-release/vdx --files 1000000 [--tree DIR] [--keep]

Builds the synthetic tree (bench/make_tree.py) unless --tree names one, runs
    find TREE -printf '%s %f\\n'
and
    vdx --drive=C:TREE /d=c /m=name /l=OUT < /dev/null
and prints files per second for both and vdx's peak resident memory per file.
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def timed(command, cwd=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as stdout:
        status = subprocess.run(command, stdin=stdin, stdout=stdout, cwd=cwd).returncode
    elapsed = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return status, elapsed, after.ru_maxrss * 1024, before.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vdx", default="build-release/vdx")
    parser.add_argument("--files", type=int, default=1_000_000)
    parser.add_argument("--tree")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vdx-bench-")
    tree = args.tree
    if tree is None:
        tree = os.path.join(work, "tree")
        print(f"building a tree of {args.files} files in {tree} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "make_tree.py"),
                        tree, "--files", str(args.files)], check=True)
    count = sum(len(files) for _, _, files in os.walk(tree))
    subprocess.run(["sync"])
    # A first walk warms the cache for both.
    timed(["find", tree, "-printf", "%s %f\\n"])
    _, find_time, _, _ = timed(["find", tree, "-printf", "%s %f\\n"])
    report = os.path.join(work, "report")
    os.makedirs(report)
    status, vdx_time, peak, _ = timed([os.path.abspath(args.vdx), f"--drive=C:{tree}",
                                       f"--drive=D:{report}", "/d=c", "/m=name",
                                       "/l=D:\\OUT.TXT"], cwd=report)
    # The fixed start-up cost: the speaker timing calibration (about a second)
    # and setting up, on an empty drive.
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    _, startup, _, _ = timed([os.path.abspath(args.vdx), f"--drive=C:{empty}"], cwd=empty)
    print(f"files: {count}")
    print(f"find:  {find_time:8.2f} s  {count / find_time:12.0f} files/s")
    print(f"vdx:   {vdx_time:8.2f} s  {count / vdx_time:12.0f} files/s  (status {status})")
    work_time = vdx_time - startup
    print(f"vdx without its {startup:.2f} s start-up: {work_time:8.2f} s  "
          f"{count / work_time:12.0f} files/s")
    print(f"vdx peak memory: {peak / 2**20:.1f} MiB, {peak / max(count, 1):.0f} bytes per file")
    if not args.keep:
        shutil.rmtree(work)
    else:
        print(f"kept {work}")


if __name__ == "__main__":
    main()
