"""What both benchmarks share: the cold-cache mode, the load watched during
the run, and the check that two vdx builds write the same outputs."""
import filecmp
import os
import subprocess
import threading


def can_drop_caches():
    return os.geteuid() == 0 and os.access("/proc/sys/vm/drop_caches", os.W_OK)


def drop_caches():
    """Writes dirty pages out, then drops the page cache, dentries and inodes
    (root only): the next program reads everything from the disk."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def cold_mode_usable(cold):
    """False (after saying why) when --cold was asked for without root."""
    if not cold:
        return True
    if can_drop_caches():
        print("cold caches: the page cache is dropped before each program's run "
              "(echo 3 > /proc/sys/vm/drop_caches)", flush=True)
        return True
    print("cold caches need root to drop the page cache: the cold runs are skipped", flush=True)
    return False


class LoadWatch:
    """Samples the 1-minute load average and the runnable threads every half
    second while the benchmark runs (other work on the machine shows there)."""

    def __init__(self):
        self.loads = []
        self.running = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while not self._stop.wait(0.5):
            self.loads.append(os.getloadavg()[0])
            try:
                with open("/proc/stat") as f:
                    for line in f:
                        if line.startswith("procs_running"):
                            self.running.append(int(line.split()[1]))
            except OSError:
                pass

    def now(self):
        return f"load {os.getloadavg()[0]:.1f}"

    def stop(self):
        self._stop.set()
        self._thread.join()

    def summary(self):
        if not self.loads:
            load = os.getloadavg()[0]
            return f"load average {load:.1f}"
        text = f"1-minute load {min(self.loads):.1f} to {max(self.loads):.1f}"
        if self.running:
            ordered = sorted(self.running)
            text += f", runnable threads median {ordered[len(ordered) // 2]} (max {ordered[-1]})"
        return text + f", {os.cpu_count()} cores"


def same_outputs(builds, tree, out, mode):
    """Runs each vdx build once more on `tree`, writing the report, the host
    list and the JSON document, and compares them byte for byte (the report's
    third line, its name and date, aside). True when all agree."""
    # One output directory for every build: the JSON names it (drive D:).
    d = os.path.join(out, "outputs")
    os.makedirs(d, exist_ok=True)
    written = []
    for n, build in enumerate(builds):
        for name in ("OUT.LST", "hosts.txt", "list.json"):
            if os.path.exists(os.path.join(d, name)):
                os.remove(os.path.join(d, name))
        with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as sink:
            subprocess.run([build, f"--drive=C:{tree}", f"--drive=D:{d}",
                            f"--host-list={d}/hosts.txt", f"--json={d}/list.json",
                            "/d=c", f"/m={mode}", "/l=D:\\OUT.LST"],
                           stdin=stdin, stdout=sink, stderr=sink, cwd=d)
        kept = os.path.join(out, f"outputs-{n}")
        os.makedirs(kept, exist_ok=True)
        report = os.path.join(d, "OUT.LST")
        if os.path.exists(report):
            with open(report, "rb") as f:
                lines = f.read().split(b"\n")
            with open(os.path.join(kept, "OUT.LST.body"), "wb") as f:
                f.write(b"\n".join(lines[:2] + lines[3:]))
        for name in ("hosts.txt", "list.json"):
            if os.path.exists(os.path.join(d, name)):
                os.replace(os.path.join(d, name), os.path.join(kept, name))
        written.append(kept)
    agree = True
    for name in ("OUT.LST.body", "hosts.txt", "list.json"):
        files = [os.path.join(d, name) for d in written]
        if not all(os.path.exists(f) for f in files):
            print(f"  outputs: {name} missing from a build", flush=True)
            agree = False
        elif not all(filecmp.cmp(files[0], f, shallow=False) for f in files[1:]):
            print(f"  outputs: {name} differs between the builds", flush=True)
            agree = False
    if agree:
        print("  outputs: report (date line aside), host list and JSON byte-identical "
              "between the builds", flush=True)
    return agree
