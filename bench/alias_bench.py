#!/usr/bin/env python3
"""Times an unattended ALIAS run of vdx against other duplicate finders.

    bench/alias_bench.py --vdx build-release/vdx [--files 1000000] [--rounds 3]
                         [--trees synthetic,usr] [--keep]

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
included. Missing peers are installed with apt-get. After one warm-up run of
each (warm cache), the programs run in alternating order for --rounds rounds;
the table shows each one's median time, its ratio to vdx's median and its peak
resident memory per file of the tree.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PEERS = ["fdupes", "jdupes", "rdfind", "duff", "rmlint"]


def ensure_peers():
    missing = [p for p in PEERS if shutil.which(p) is None]
    if missing:
        print(f"installing {' '.join(missing)} ...", flush=True)
        subprocess.run(["apt-get", "install", "-y", *missing], check=True,
                       stdout=subprocess.DEVNULL)


def commands(vdx, tree, out):
    return {
        "vdx": [vdx, f"--drive=C:{tree}", f"--drive=D:{out}", "/d=c", "/m=alias",
                "/l=D:\\OUT.LST"],
        "fdupes": ["fdupes", "-r", "-q", tree],
        "jdupes": ["jdupes", "-r", "-q", "-z", "-1", tree],
        "rdfind": ["rdfind", "-ignoreempty", "false", "-followsymlinks", "false",
                   "-outputname", os.path.join(out, "results.txt"), tree],
        "duff": ["duff", "-r", "-a", "-q", tree],
        "rmlint": ["rmlint", "-T", "df", "-r", "-F", "-x", "-o",
                   "fdupes:" + os.path.join(out, "rmlint.txt"), tree],
    }


def run(name, command, out):
    """Wall time and peak resident bytes of one run."""
    if name == "vdx":
        report = os.path.join(out, "OUT.LST")
        if os.path.exists(report):
            os.remove(report)
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as sink:
        start = time.monotonic()
        process = subprocess.Popen(command, stdin=stdin, stdout=sink, stderr=sink, cwd=out)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode not in (0, 1):  # fdupes and others may end 1 after finding some
        print(f"  {name} ended with status {process.returncode}", flush=True)
    return elapsed, usage.ru_maxrss * 1024


def count_files(tree):
    result = subprocess.run(["find", tree, "-xdev", "-type", "f"], capture_output=True)
    return result.stdout.count(b"\n")


def bench(label, tree, vdx, rounds):
    out = tempfile.mkdtemp(prefix="vdx-alias-out-", dir="/work/bench-trees")
    files = count_files(tree)
    cmds = commands(vdx, tree, out)
    names = list(cmds)
    print(f"\n{label}: {tree}, {files} files", flush=True)
    times = {n: [] for n in names}
    peaks = {n: [] for n in names}
    for n in names:  # warm-up: the cache, and a first look at each program
        run(n, cmds[n], out)
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        for n in order:
            elapsed, peak = run(n, cmds[n], out)
            times[n].append(elapsed)
            peaks[n].append(peak)
            print(f"  round {r + 1} {n:7s} {elapsed:8.2f} s {peak / 2**20:8.1f} MiB", flush=True)
    load = os.getloadavg()
    shutil.rmtree(out)
    base = statistics.median(times["vdx"])
    print(f"\n{label}: {files} files, {rounds} rounds, load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
    print(f"{'program':8s} {'median s':>9s} {'x vdx':>7s} {'peak MiB':>9s} {'B/file':>7s}")
    rows = []
    for n in names:
        median = statistics.median(times[n])
        peak = max(peaks[n])
        rows.append((n, median, median / base, peak / 2**20, peak / max(files, 1)))
        print(f"{n:8s} {median:9.2f} {median / base:7.2f} {peak / 2**20:9.1f} {peak / max(files, 1):7.0f}")
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vdx", default="build-release/vdx")
    parser.add_argument("--files", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--trees", default="synthetic,usr")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    ensure_peers()
    vdx = os.path.abspath(args.vdx)
    os.makedirs("/work/bench-trees", exist_ok=True)
    trees = args.trees.split(",")
    if "usr" in trees:
        bench("usr", "/usr", vdx, args.rounds)
    if "synthetic" in trees:
        tree = os.path.join("/work/bench-trees", f"alias-{args.files}")
        if not os.path.isdir(tree):
            print(f"building {tree} ...", flush=True)
            subprocess.run([sys.executable,
                            os.path.join(os.path.dirname(__file__), "make_content_tree.py"),
                            tree, "--files", str(args.files)], check=True)
        try:
            bench("synthetic", tree, vdx, args.rounds)
        finally:
            if not args.keep:
                shutil.rmtree(tree)


if __name__ == "__main__":
    main()
