#!/usr/bin/env python3
"""Builds a tree of content duplicates for bench/alias_bench.py.

    bench/make_content_tree.py ROOT [--files 1000000] [--jobs 6]

100 files in each of FILES/100 directories two levels deep. Most files are
small (sizes spread evenly on a log scale from 1 byte to 32 KiB, so that many
files share a size without sharing contents); about 2% are empty, 28% are
copies of another file of the tree, 2% are copies that differ in their last
byte only. A few large files: two copies of 150 MB, a pair of 120 MB that
differs in the last byte, three copies of 105 MB, and 100 files of 1-8 MB of
which half have a twin. Everything is made from one pool of random bytes, so
the tree is the same for the same seed.
"""
import argparse
import multiprocessing
import os
import random

POOL_BYTES = 64 << 20
PER_DIR = 100
MIB = 1 << 20

pool = b""


def small_file_layout(index, seed):
    """(offset, size, flip_last) of file `index`: its own bytes or a copy's."""
    rng = random.Random(seed * 1_000_003 + index)
    kind = rng.random()
    if kind < 0.02:
        return (0, 0, False)
    if kind < 0.32 and index > 0:
        original = rng.randrange(0, index)
        offset, size, _ = small_file_layout(original, seed)
        return (offset, size, kind < 0.04 and size > 0)
    size = int(2 ** rng.uniform(0, 15))
    return (rng.randrange(0, POOL_BYTES - size), size, False)


def large_bytes(out, size, variant, flip_last):
    """Writes `size` bytes made from the pool, the same for the same variant."""
    written = 0
    chunk = 0
    while written < size:
        offset = (variant * 7919 + chunk * 104729) * 4096 % (POOL_BYTES - MIB)
        piece = pool[offset:offset + min(MIB, size - written)]
        if flip_last and written + len(piece) == size:
            piece = piece[:-1] + bytes([piece[-1] ^ 0xFF])
        out.write(piece)
        written += len(piece)
        chunk += 1


def write_dir(task):
    root, d, files, seed = task
    path = os.path.join(root, "d%03d" % (d // 100), "s%03d" % (d % 100))
    os.makedirs(path, exist_ok=True)
    for k in range(PER_DIR):
        index = d * PER_DIR + k
        if index >= files:
            return
        offset, size, flip = small_file_layout(index, seed)
        data = pool[offset:offset + size]
        if flip:
            data = data[:-1] + bytes([data[-1] ^ 0xFF])
        with open(os.path.join(path, "file%07d.dat" % index), "wb") as out:
            out.write(data)


def main():
    global pool
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--files", type=int, default=1_000_000)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    pool = random.Random(args.seed).randbytes(POOL_BYTES)
    large = os.path.join(args.root, "large")
    os.makedirs(large, exist_ok=True)
    bigs = [("a1", 150, 1, False), ("a2", 150, 1, False), ("b1", 120, 2, False),
            ("b2", 120, 2, True), ("c1", 105, 3, False), ("c2", 105, 3, False),
            ("c3", 105, 3, False)]
    for m in range(100):
        # The first fifty come in pairs; all are 1-8 MB, so sizes repeat.
        key = m // 2 if m < 50 else m
        bigs.append(("m%03d" % m, 1 + key % 8, 10 + key, False))
    for name, megabytes, variant, flip in bigs:
        with open(os.path.join(large, name + ".bin"), "wb") as out:
            large_bytes(out, megabytes * MIB - variant, variant, flip)
    small_files = args.files - len(bigs)
    dirs = (small_files + PER_DIR - 1) // PER_DIR
    tasks = [(args.root, d, small_files, args.seed) for d in range(dirs)]
    with multiprocessing.Pool(args.jobs) as workers:
        for _ in workers.imap_unordered(write_dir, tasks, chunksize=16):
            pass


if __name__ == "__main__":
    main()
