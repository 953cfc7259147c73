#!/usr/bin/env python3
"""Start-up time and peak memory of the launcher against a bare Qt Widgets window, in one run.

The launcher runs in a scratch copy of the sample game folder (with libkvlapi.so beside it, as
scripts/demo arranges it) under QT_QPA_PLATFORM=offscreen. Its time is from the start of the
process until its activity log holds "GdipStartup", the line it writes once its window is shown
and the pending events are handled. The floor is minimal_window (a QMainWindow with one
QLineEdit), timed the same way until it writes its own marker after the same steps. Runs of the
two alternate, so a slow spell of the machine hits both alike; the first pair only warms the
disk cache and is not counted.

Peak memory is VmHWM from /proc/<pid>/status, read once the program has gone quiet (its log or
marker unchanged for a moment), so the launcher's load after showing the window counts too.

Prints the best time and the median peak of each, and two lines "ratio: X" = launcher / floor.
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

POLL_SECONDS = 0.0005
QUIET_SECONDS = 0.3
TIMEOUT_SECONDS = 30.0

LAUNCHER_MARKER = "GdipStartup".encode("utf-16-le")
MINIMAL_MARKER = b"shown\n"


class BenchError(Exception):
    pass


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise BenchError(f"no VmHWM for process {pid}")


def measure(name, command, cwd, env, watched, marker):
    """Runs `command` until `watched` holds `marker`; returns (seconds, peak KiB)."""
    if os.path.exists(watched):
        os.remove(watched)
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        while marker not in read_bytes(watched):
            if process.poll() is not None:
                raise BenchError(f"{name} ended with {process.returncode} before its window was "
                                 f"shown: {process.stderr.read().decode(errors='replace')[-2000:]}")
            if time.perf_counter() - start > TIMEOUT_SECONDS:
                raise BenchError(f"{name} showed no window within {TIMEOUT_SECONDS:.0f} s")
            time.sleep(POLL_SECONDS)
        seconds = time.perf_counter() - start
        # The rest of the load: wait until the file has stopped growing.
        size, still_since = len(read_bytes(watched)), time.perf_counter()
        while time.perf_counter() - still_since < QUIET_SECONDS:
            time.sleep(0.02)
            if process.poll() is not None:
                raise BenchError(f"{name} ended with {process.returncode} after showing its window")
            now = len(read_bytes(watched))
            if now != size:
                size, still_since = now, time.perf_counter()
        return seconds, peak_kib(process.pid)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
        process.wait()
        process.stderr.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder with launcher, libkvlapi.so, minimal_window")
    parser.add_argument("--demo", required=True, help="the sample game folder")
    parser.add_argument("--runs", type=int, default=10, help="counted runs of each (default 10)")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)

    scratch = tempfile.mkdtemp(prefix="launcher-startup-bench-")
    try:
        game = os.path.join(scratch, "game")
        shutil.copytree(args.demo, game, symlinks=True)
        for name in ("launcher", "libkvlapi.so"):
            shutil.copy2(os.path.join(args.bin, name), game)
        floor = os.path.join(scratch, "floor")
        os.makedirs(floor)
        for folder in ("home", "appdata", "runtime"):
            os.makedirs(os.path.join(scratch, folder), mode=0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                   HOME=os.path.join(scratch, "home"), APPDATA=os.path.join(scratch, "appdata"),
                   XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"))

        launcher_runs, floor_runs = [], []
        for run in range(args.runs + 1):
            first = measure("launcher", [os.path.join(game, "launcher")], game, env,
                            os.path.join(game, "Launcher", "Launcher.log"), LAUNCHER_MARKER)
            marker_file = os.path.join(floor, "shown.txt")
            second = measure("minimal_window", [os.path.join(args.bin, "minimal_window"), marker_file],
                             floor, env, marker_file, MINIMAL_MARKER)
            if run > 0:
                launcher_runs.append(first)
                floor_runs.append(second)
    except BenchError as e:
        print(f"startup_bench: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    launcher_s = min(t for t, _ in launcher_runs)
    floor_s = min(t for t, _ in floor_runs)
    launcher_kib = statistics.median(k for _, k in launcher_runs)
    floor_kib = statistics.median(k for _, k in floor_runs)
    print(f"{args.runs} runs each, alternating")
    print(f"start to window shown: launcher {launcher_s * 1e3:.1f} ms, minimal Qt window "
          f"{floor_s * 1e3:.1f} ms (best), ratio: {launcher_s / floor_s:.2f}")
    print(f"peak memory (VmHWM):   launcher {launcher_kib / 1024:.1f} MiB, minimal Qt window "
          f"{floor_kib / 1024:.1f} MiB (median), ratio: {launcher_kib / floor_kib:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
