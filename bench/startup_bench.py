#!/usr/bin/env python3
"""Start-up time and peak memory of the launcher against two floor windows, in one run.

The launcher runs in a scratch copy of the sample game folder (with libkvlapi.so and
liblauncher_http.so beside it, as scripts/demo arranges it) under QT_QPA_PLATFORM=offscreen and
a Chinese system language (LANG=zh_CN.UTF-8), so its window is the Chinese one. Its time is from
the start of the process until its activity log holds "GdipStartup", the line it writes once its
window is shown and the pending events are handled.

Two floors, timed the same way until each writes its own marker after the same steps:
- fair_floor_window, the fair floor: a window showing the launcher's first-window texts (the
  form's captions, the Chinese language's captions and title, the language list) in the font
  the Chinese language names, so font loading and text shaping are on both sides. The texts are
  taken here from the sources and the sample language file and handed to it ready;
- minimal_window, the bare floor: a QMainWindow with one QLineEdit.
Runs of the three alternate, so a slow spell of the machine hits all alike; the first round only
warms the disk cache and is not counted.

Peak memory is VmHWM from /proc/<pid>/status, read once the program has gone quiet (its log or
marker unchanged for a moment), so the launcher's load after showing the window counts too.

Prints the best time and the median peak of each, with the launcher's ratio to each floor.
"""
import argparse
import os
import re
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


def read_language_file(path):
    """Sections of a UTF-16 language file as {section: {key: value}}, the first of each name."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    sections, current = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and "]" in line:
            name = line[1:line.rindex("]")].strip().upper()
            current = sections.setdefault(name, {}) if name not in sections else None
        elif current is not None and "=" in line and not line.startswith(";"):
            key, value = line.split("=", 1)
            current.setdefault(key.strip().upper(), value.strip())
    return sections


def first_window_texts(source, demo, section="0804"):
    """The floor's texts file: font family, size, title, list entries, then the captions."""
    with open(os.path.join(source, "src", "ui", "main_window.cpp"), encoding="utf-8") as f:
        form = re.findall(r'QStringLiteral\("([^"]*)"\)', f.read())
    with open(os.path.join(source, "src", "lang", "text_ids.h"), encoding="utf-8") as f:
        ids = re.findall(r"k\w+Caption = 0x([0-9A-Fa-f]{8})", f.read())
    lang = read_language_file(os.path.join(demo, "Launcher", "launcher-lang.ini"))
    texts = lang[section]
    family, size = (texts["FONT"].split(",") + ["9"])[:2]
    title = texts["01000001"].replace("{1}", "1.0.0")
    entries = [f"{lang[s]['00000000']} ({lang[s]['00000001']})"
               for s in lang["DEFAULT"]["LANG"].split(",") if s in lang]
    # Each distinct text once: the language's captions replace most of the form's own.
    captions = list(dict.fromkeys(form + [texts[i.upper()] for i in ids if i.upper() in texts]))
    return "\n".join([family, size, title, "\t".join(entries)] + captions) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True,
                        help="folder with launcher, libkvlapi.so, liblauncher_http.so, minimal_window")
    parser.add_argument("--demo", required=True, help="the sample game folder")
    parser.add_argument("--runs", type=int, default=10, help="counted runs of each (default 10)")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    scratch = tempfile.mkdtemp(prefix="launcher-startup-bench-")
    try:
        game = os.path.join(scratch, "game")
        shutil.copytree(args.demo, game, symlinks=True)
        for name in ("launcher", "libkvlapi.so", "liblauncher_http.so"):
            shutil.copy2(os.path.join(args.bin, name), game)
        floor = os.path.join(scratch, "floor")
        os.makedirs(floor)
        for folder in ("home", "appdata", "runtime"):
            os.makedirs(os.path.join(scratch, folder), mode=0o700)
        texts = os.path.join(floor, "texts.txt")
        with open(texts, "w", encoding="utf-8") as f:
            f.write(first_window_texts(source, args.demo))
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
        env.update(QT_QPA_PLATFORM="offscreen", LANG="zh_CN.UTF-8",
                   HOME=os.path.join(scratch, "home"), APPDATA=os.path.join(scratch, "appdata"),
                   XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"))

        marker_file = os.path.join(floor, "shown.txt")
        programs = [
            ("launcher", [os.path.join(game, "launcher")], game,
             os.path.join(game, "Launcher", "Launcher.log"), LAUNCHER_MARKER),
            ("fair_floor_window", [os.path.join(args.bin, "fair_floor_window"), marker_file, texts],
             floor, marker_file, MINIMAL_MARKER),
            ("minimal_window", [os.path.join(args.bin, "minimal_window"), marker_file],
             floor, marker_file, MINIMAL_MARKER),
        ]
        runs = {name: [] for name, *_ in programs}
        for run in range(args.runs + 1):
            for name, command, cwd, watched, marker in programs:
                result = measure(name, command, cwd, env, watched, marker)
                if run > 0:
                    runs[name].append(result)
    except BenchError as e:
        print(f"startup_bench: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    best = {name: min(t for t, _ in r) for name, r in runs.items()}
    peak = {name: statistics.median(k for _, k in r) for name, r in runs.items()}
    print(f"{args.runs} runs each, alternating")
    for floor_name, label in (("fair_floor_window", "fair floor window"),
                              ("minimal_window", "minimal Qt window")):
        print(f"start to window shown: launcher {best['launcher'] * 1e3:.1f} ms, {label} "
              f"{best[floor_name] * 1e3:.1f} ms (best), ratio: "
              f"{best['launcher'] / best[floor_name]:.2f}")
        print(f"peak memory (VmHWM):   launcher {peak['launcher'] / 1024:.1f} MiB, {label} "
              f"{peak[floor_name] / 1024:.1f} MiB (median), ratio: "
              f"{peak['launcher'] / peak[floor_name]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
