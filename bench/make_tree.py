#!/usr/bin/env python3
"""Builds a synthetic directory tree for the benchmark.

The tree mixes 8.3 names and long names (so that short-name aliases are made),
repeats a share of the names in other directories (name duplicates), and gives
a share of the files identical contents (content duplicates).
"""
import argparse
import os
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--per-dir", type=int, default=100)
    parser.add_argument("--dup-rate", type=float, default=0.2)
    parser.add_argument("--max-size", type=int, default=4096)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--empty", action="store_true",
                        help="write no contents (the NAME runs need only names)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    dirs = max(1, args.files // args.per_dir)
    names = []
    contents = [bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 64))) for _ in range(64)]
    made = 0
    for d in range(dirs):
        # Three levels: about 30 directories per level.
        path = os.path.join(args.root, "d%02d" % (d % 30), "Sub Dir %03d" % (d // 30 % 1000),
                            "leaf%d" % (d // 30000))
        os.makedirs(path, exist_ok=True)
        for i in range(args.per_dir):
            if names and rng.random() < args.dup_rate:
                name = rng.choice(names)
            elif rng.random() < 0.5:
                name = "F%06d.DAT" % made
            else:
                name = "document-%d-version %d.txt" % (made, rng.randint(1, 9))
            if len(names) < 100_000:
                names.append(name)
            target = os.path.join(path, name)
            if os.path.exists(target):
                target = os.path.join(path, "x" + name)
            with open(target, "wb") as out:
                if args.empty:
                    pass
                elif rng.random() < args.dup_rate:
                    out.write(rng.choice(contents))
                else:
                    size = rng.randint(0, args.max_size)
                    out.write(rng.getrandbits(8 * size).to_bytes(size, "little") if size else b"")
            made += 1
            if made >= args.files:
                return


if __name__ == "__main__":
    main()
