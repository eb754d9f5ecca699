#!/usr/bin/env python3
"""Times vdx's unattended NAME run against a shell pipeline that lists the
name duplicates of the same tree.

    bench/bench.py --vdx build/vdx --tree DIR [--tree DIR ...] [--rounds 5]
    bench/bench.py --vdx build/vdx --files 1000000      (builds a tree first)
                   [--cold] [--vdx-before OLD_VDX] [--empty]

For each tree, in alternating rounds (warm cache), it runs
    find TREE -type f -printf '%f\\n' | sort | uniq -D
and
    vdx --drive=C:TREE --drive=D:OUT /d=c /m=name /l=D:\\OUT.TXT < /dev/null
and prints the median wall-clock time of each (vdx's whole process, start-up
included), their ratio, vdx's peak
resident memory per file, and the load of the machine before and after.
Every vdx round must write the same report (its header line with the date
aside).

--cold drops the page cache before each run (root only: without root it
says so and skips the runs); there is no warm-up run then. --vdx-before
OLD_VDX times an older vdx build in the same alternating rounds and
afterwards compares its report (date line aside), host list and JSON
document with the new build's, byte for byte. The load of the machine is
sampled during the rounds and printed with them.
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_common import LoadWatch, cold_mode_usable, drop_caches, same_outputs

PIPELINE = "find \"$1\" -type f -printf '%f\\n' | sort | uniq -D > /dev/null"


def run(command, cwd=None, memory_file=None, cold=False):
    """Wall-clock seconds, exit status and peak resident bytes of one child.

    With `memory_file`, the command runs under /usr/bin/time, which reports
    the peak of the program alone (a child forked from this script would
    count the script's own memory from before its exec)."""
    if cold:
        drop_caches()
    if memory_file:
        command = ["/usr/bin/time", "-f", "%M", "-o", memory_file] + command
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.monotonic()
        child = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=stdout, cwd=cwd)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.monotonic() - start
    peak = usage.ru_maxrss * 1024
    if memory_file:
        with open(memory_file) as f:
            peak = int(f.read().split()[-1]) * 1024
    return elapsed, os.waitstatus_to_exitcode(status), peak


def count_files(tree):
    out = subprocess.run(["find", tree, "-type", "f", "-printf", "."], capture_output=True, check=True)
    return len(out.stdout)


def report_digest(path):
    """A digest of the report, less its third line (the file's name and the
    time it was written)."""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for i, line in enumerate(f):
            if i != 2:
                digest.update(line)
    return digest.hexdigest()


def bench_tree(vdx, tree, rounds, work, cold=False, vdx_before=None):
    files = count_files(tree)
    out_dir = os.path.join(work, "out")
    os.makedirs(out_dir, exist_ok=True)
    report = os.path.join(out_dir, "OUT.TXT")
    vdx_cmd = [vdx, f"--drive=C:{tree}", f"--drive=D:{out_dir}", "/d=c", "/m=name", "/l=D:\\OUT.TXT"]
    pipe_cmd = ["bash", "-c", PIPELINE, "pipeline", tree]
    if not cold:
        run(pipe_cmd)  # warms the cache
    load_before = os.getloadavg()
    watch = LoadWatch()
    vdx_times, pipe_times, peaks, old_times = [], [], [], []
    builds = {"vdx": vdx, "old": vdx_before} if vdx_before else {"vdx": vdx}
    body = None
    for r in range(rounds):
        order = ["pipe", *builds] if r % 2 == 0 else [*reversed(builds), "pipe"]
        for which in order:
            if which == "pipe":
                t, status, _ = run(pipe_cmd, cold=cold)
                if status != 0:
                    sys.exit(f"pipeline failed with status {status}")
                pipe_times.append(t)
            elif which == "old":
                if os.path.exists(report):
                    os.remove(report)
                t, status, _ = run([vdx_before, *vdx_cmd[1:]], cwd=out_dir, cold=cold)
                if status != 0:
                    sys.exit(f"the older vdx failed with status {status}")
                old_times.append(t)
            else:
                if os.path.exists(report):
                    os.remove(report)
                t, status, peak = run(vdx_cmd, cwd=out_dir,
                                      memory_file=os.path.join(work, "memory"), cold=cold)
                if status != 0:
                    sys.exit(f"vdx failed with status {status}")
                this = report_digest(report)
                if body is not None and this != body:
                    sys.exit("vdx wrote a different report in another round")
                body = this
                vdx_times.append(t)
                peaks.append(peak)
        old = f", older vdx {old_times[-1]:.2f} s" if old_times else ""
        print(f"  round {r + 1}: pipeline {pipe_times[-1]:.2f} s, vdx {vdx_times[-1]:.2f} s{old}, "
              f"{watch.now()}", flush=True)
    watch.stop()
    print(f"  {watch.summary()}", flush=True)
    if vdx_before:
        same_outputs([vdx, vdx_before], tree, work, "name")
    load_after = os.getloadavg()
    return {
        "old": statistics.median(old_times) if old_times else None,
        "files": files,
        "pipe": statistics.median(pipe_times),
        "vdx": statistics.median(vdx_times),
        "peak": max(peaks),
        "load": (load_before[0], load_after[0]),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vdx", default="build/vdx")
    parser.add_argument("--tree", action="append", default=[])
    parser.add_argument("--files", type=int)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--empty", action="store_true", help="with --files: files without contents")
    parser.add_argument("--cold", action="store_true", help="drop the page cache before each run")
    parser.add_argument("--vdx-before", help="an older vdx build, timed in the same rounds")
    args = parser.parse_args()
    if not cold_mode_usable(args.cold):
        return
    vdx_before = os.path.abspath(args.vdx_before) if args.vdx_before else None

    work = tempfile.mkdtemp(prefix="vdx-bench-")
    trees = list(args.tree)
    if args.files:
        tree = os.path.join(work, "tree")
        print(f"building a tree of {args.files} files in {tree} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "make_tree.py"),
                        tree, "--files", str(args.files), *(["--empty"] if args.empty else [])],
                       check=True)
        trees.append(tree)
    if not trees:
        sys.exit("name a tree (--tree) or a number of files (--files)")

    print(f"{os.cpu_count()} cores, locale {os.environ.get('LC_ALL') or os.environ.get('LANG') or 'C'}")
    results = []
    for tree in trees:
        print(f"{tree}:", flush=True)
        results.append((tree, bench_tree(os.path.abspath(args.vdx), tree, args.rounds, work,
                                         args.cold, vdx_before)))
    print()
    print("| files | find \\| sort \\| uniq -D | vdx NAME run | ratio | vdx peak memory | load (1 min) |")
    print("|---|---|---|---|---|---|")
    for tree, r in results:
        print(f"| {r['files']:,} | {r['pipe']:.2f} s | {r['vdx']:.2f} s | {r['vdx'] / r['pipe']:.2f}x "
              f"| {r['peak'] / 2**20:.1f} MiB, {r['peak'] / max(r['files'], 1):.0f} B/file "
              f"| {r['load'][0]:.1f} → {r['load'][1]:.1f} |")
        if r["old"] is not None:
            print(f"  older vdx: {r['old']:.2f} s ({r['old'] / r['pipe']:.2f}x the pipeline)")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
