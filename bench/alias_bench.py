#!/usr/bin/env python3
"""Times an unattended ALIAS run of vdx against other duplicate finders.

    bench/alias_bench.py --vdx build-release/vdx [--files 1000000] [--rounds 3]
                         [--trees synthetic,usr] [--keep]
                         [--synthetic-tree DIR] [--programs vdx,jdupes,...]
                         [--cold] [--vdx-before OLD_VDX]

Trees: a synthetic one of content duplicates (bench/make_content_tree.py,
built under /work/bench-trees/ and removed afterwards unless --keep), and the
host's /usr. Programs, each in its plain "find duplicates" mode: recursive,
symbolic links not followed, empty files counted where the program can, one
filesystem where it has the option, hidden files included:

    vdx     vdx --drive=C:TREE --drive=D:OUT /d=c /m=alias /l=D:\\OUT.LST < /dev/null
    fdupes  fdupes -r -q TREE
    jdupes  jdupes -r -q -z -1 TREE
    rdfind  rdfind -ignoreempty false -followsymlinks false -outputname OUT/results.txt TREE
    duff    duff -r -a -q TREE
    rmlint  rmlint -T df -r -F -x -o fdupes:OUT/rmlint.txt TREE    (no empty files)

vdx is timed as the whole run, its start-up calibration (about a second)
included. Missing peers are installed with apt-get. After a warm-up run
(warm cache), the programs run in alternating order, --synthetic-rounds
rounds on the synthetic tree and --rounds rounds on /usr; a run that takes
longer than --timeout seconds is stopped and counted as that long at least;
the table shows each one's median time, its ratio to vdx's median and its peak
resident memory per file of the tree.

--synthetic-tree uses a content tree built already (e.g. by
bench/make_content_tree.py) instead of building one; it is never removed.
--programs runs only the programs named (vdx always among them), e.g.
"--programs vdx" for vdx's own figures on a tree too large for the slow peers.

--cold drops the page cache before each program's run (root only: without
root it says so and skips the runs), so that every program reads the tree
from the disk; there is no warm-up run then. --vdx-before OLD_VDX times
another vdx build as "vdx-old" in the same alternating rounds, and afterwards
runs both once more with --host-list and --json and compares the report (its
date line aside), the host list and the JSON document byte for byte. The
load of the machine is sampled during the rounds and printed with them.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from bench_common import LoadWatch, cold_mode_usable, drop_caches, same_outputs

PEERS = ["fdupes", "jdupes", "rdfind", "duff", "rmlint"]


def ensure_peers():
    missing = [p for p in PEERS if shutil.which(p) is None]
    if missing:
        print(f"installing {' '.join(missing)} ...", flush=True)
        subprocess.run(["apt-get", "install", "-y", *missing], check=True,
                       stdout=subprocess.DEVNULL)


def commands(vdx, tree, out, vdx_before=None):
    vdx_args = [f"--drive=C:{tree}", f"--drive=D:{out}", "/d=c", "/m=alias", "/l=D:\\OUT.LST"]
    before = {"vdx-old": [vdx_before, *vdx_args]} if vdx_before else {}
    return {
        "vdx": [vdx, *vdx_args],
        **before,
        "fdupes": ["fdupes", "-r", "-q", tree],
        "jdupes": ["jdupes", "-r", "-q", "-z", "-1", tree],
        "rdfind": ["rdfind", "-ignoreempty", "false", "-followsymlinks", "false",
                   "-outputname", os.path.join(out, "results.txt"), tree],
        "duff": ["duff", "-r", "-a", "-q", tree],
        "rmlint": ["rmlint", "-T", "df", "-r", "-F", "-x", "-o",
                   "fdupes:" + os.path.join(out, "rmlint.txt"), tree],
    }


def run(name, command, out, timeout, cold=False):
    """Wall time and peak resident bytes of one run (None for the time when it
    was stopped after `timeout` seconds). The peak comes from /usr/bin/time,
    whose own small process is what forks: a fork of this script would count
    the script's memory as the child's."""
    if cold:
        drop_caches()
    if name.startswith("vdx"):
        report = os.path.join(out, "OUT.LST")
        if os.path.exists(report):
            os.remove(report)
    peak_file = os.path.join(out, "peak.txt")
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as sink:
        start = time.monotonic()
        # A session of its own, so that a run stopped for taking too long is
        # stopped with the program under /usr/bin/time (its process group).
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file, *command],
                                   stdin=stdin, stdout=sink, stderr=sink, cwd=out,
                                   start_new_session=True)
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return None, 0
        elapsed = time.monotonic() - start
    if status not in (0, 1):  # some of the peers end 1 after finding duplicates
        print(f"  {name} ended with status {status}", flush=True)
    with open(peak_file) as f:
        peak = int(f.read().split()[-1]) * 1024
    return elapsed, peak


def count_files(tree):
    result = subprocess.run(["find", tree, "-xdev", "-type", "f"], capture_output=True)
    return result.stdout.count(b"\n")


def bench(label, tree, vdx, rounds, timeout, warm_peers, programs, cold=False, vdx_before=None):
    out = tempfile.mkdtemp(prefix="vdx-alias-out-", dir="/work/bench-trees")
    files = count_files(tree)
    cmds = {n: c for n, c in commands(vdx, tree, out, vdx_before).items()
            if n.startswith("vdx") or n in programs}
    names = list(cmds)
    print(f"\n{label}: {tree}, {files} files{', cold caches' if cold else ''}", flush=True)
    times = {n: [] for n in names}
    peaks = {n: [] for n in names}
    if not cold:
        for n in names if warm_peers else ["vdx"]:  # warm-up: the cache
            run(n, cmds[n], out, timeout)
    watch = LoadWatch()
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        for n in order:
            elapsed, peak = run(n, cmds[n], out, timeout, cold)
            times[n].append(elapsed if elapsed is not None else float("inf"))
            peaks[n].append(peak)
            shown = f"{elapsed:8.2f} s" if elapsed is not None else f"> {timeout} s (stopped)"
            print(f"  round {r + 1} {n:7s} {shown} {peak / 2**20:8.1f} MiB  {watch.now()}",
                  flush=True)
    watch.stop()
    if vdx_before:
        same_outputs([vdx, vdx_before], tree, out, "alias")
    shutil.rmtree(out)
    base = statistics.median(times["vdx"])
    print(f"\n{label}: {files} files, {rounds} rounds{', cold caches' if cold else ''}, "
          f"{watch.summary()}")
    print(f"{'program':8s} {'median s':>9s} {'x vdx':>7s} {'peak MiB':>9s} {'B/file':>7s}")
    rows = []
    for n in names:
        median = statistics.median(times[n])
        peak = max(peaks[n])
        rows.append((n, median, median / base, peak / 2**20, peak / max(files, 1)))
        if median == float("inf"):
            print(f"{n:8s} {'> ' + str(timeout):>9s} {'-':>7s} {'-':>9s} {'-':>7s}")
        else:
            print(f"{n:8s} {median:9.2f} {median / base:7.2f} {peak / 2**20:9.1f} "
                  f"{peak / max(files, 1):7.0f}")
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vdx", default="build-release/vdx")
    parser.add_argument("--files", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=3, help="rounds on /usr")
    parser.add_argument("--synthetic-rounds", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=240, help="seconds a run may take")
    parser.add_argument("--trees", default="synthetic,usr")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--synthetic-tree", help="a content tree built already (kept)")
    parser.add_argument("--programs", default=",".join(["vdx", *PEERS]))
    parser.add_argument("--cold", action="store_true", help="drop the page cache before each run")
    parser.add_argument("--vdx-before", help="an older vdx build, timed as vdx-old")
    args = parser.parse_args()
    if not cold_mode_usable(args.cold):
        return
    vdx_before = os.path.abspath(args.vdx_before) if args.vdx_before else None

    programs = args.programs.split(",")
    if any(p in PEERS for p in programs):
        ensure_peers()
    vdx = os.path.abspath(args.vdx)
    os.makedirs("/work/bench-trees", exist_ok=True)
    trees = args.trees.split(",")
    if "synthetic" in trees and args.synthetic_tree:
        bench("synthetic", os.path.abspath(args.synthetic_tree), vdx, args.synthetic_rounds,
              args.timeout, False, programs, args.cold, vdx_before)
    elif "synthetic" in trees:
        tree = os.path.join("/work/bench-trees", f"alias-{args.files}")
        if not os.path.isdir(tree):
            print(f"building {tree} ...", flush=True)
            subprocess.run([sys.executable,
                            os.path.join(os.path.dirname(__file__), "make_content_tree.py"),
                            tree, "--files", str(args.files)], check=True)
        try:
            # The tree was just written (or read by an earlier run): the cache
            # is warm without a warm-up run of each slow peer.
            bench("synthetic", tree, vdx, args.synthetic_rounds, args.timeout, False, programs,
                  args.cold, vdx_before)
        finally:
            if not args.keep:
                shutil.rmtree(tree)
    if "usr" in trees:
        bench("usr", "/usr", vdx, args.rounds, args.timeout, True, programs, args.cold,
              vdx_before)


if __name__ == "__main__":
    main()
