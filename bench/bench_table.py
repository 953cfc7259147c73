#!/usr/bin/env python3
"""Runs every benchmark in one folder of programs and prints one Markdown table of their ratios.

Each benchmark measures its subject and its floor side by side in the same run and prints both;
this script only gathers the printed figures. A program whose output no longer has the expected
lines fails the run, so the table never shows a stale or guessed figure.
"""
import argparse
import os
import platform
import re
import subprocess
import sys
import tempfile
import time

NUMBER = r"([0-9]+(?:\.[0-9]+)?)"

TIME = "time ÷ floor, lower is better"
SPEED = "speed ÷ floor, higher is better"
SIZE = "memory ÷ floor, lower is better"
CPU = "processor time ÷ wall time, lower is better"


def rows_decode_text(out):
    icu = find(out, r"ICU ucnv_toUChars, one pass:\s*" + NUMBER)
    icu2 = find(out, r"ICU two-pass \(size, convert\):\s*" + NUMBER)
    dt = find(out, r"DecodeText\(buf, 54936\):\s*" + NUMBER)
    return [
        ("decode_text_bench", "DecodeText, 1 MiB GB18030, vs ICU ucnv_toUChars one pass",
         f"{dt} MiB/s", f"{icu} MiB/s", find(out, r"^ratio: " + NUMBER), SPEED),
        ("decode_text_bench", "the same vs ICU two passes (size, then convert)",
         f"{dt} MiB/s", f"{icu2} MiB/s", find(out, r"ratio to the ICU two-pass floor: " + NUMBER), SPEED),
    ]


def rows_ini_read(out):
    return [("ini_read_bench", "one key read, 64 KiB INI, vs reading the file + memchr",
             find(out, r"key read:\s*" + NUMBER) + " µs", find(out, r"floor \(read \+ memchr\):\s*" + NUMBER) + " µs",
             find(out, r"^ratio: " + NUMBER), TIME)]


def rows_ini_write(out):
    rows = []
    for label, what in (("settings file", "one key write, settings file"), ("64 KiB file", "one key write, 64 KiB file")):
        m = search(out, re.escape(label) + r" \(" + NUMBER + r" bytes\): one key write " + NUMBER +
                   r" us, whole-file write " + NUMBER + r" us, ratio: " + NUMBER)
        rows.append(("ini_write_bench", f"{what} ({m[1]} bytes), vs writing the whole file",
                     f"{m[2]} µs", f"{m[3]} µs", m[4], TIME))
    return rows


def rows_lang_lookup(out):
    rows = []
    for label in ("shipped file", "20 languages, 3-deep rel chains"):
        m = search(out, re.escape(label) + r":.*\n\s*one application: " + NUMBER +
                   r" us; one file read \(floor\): " + NUMBER + r" us\n\s*ratio: " + NUMBER)
        rows.append(("lang_lookup_bench", f"one language application (25 lookups), {label}, vs one file read",
                     f"{m[1]} µs", f"{m[2]} µs", m[3], TIME))
    return rows


def rows_socket(out):
    rows = []
    for label in ("receive", "send"):
        m = search(out, label + r" 64 MiB:\s*plain loop " + NUMBER + r" MiB/s, CSocket2 " + NUMBER +
                   r" MiB/s, ratio: " + NUMBER)
        rows.append(("socket_bench", f"CSocket2 {label}, 64 MiB loopback, vs plain non-blocking loop",
                     f"{m[2]} MiB/s", f"{m[1]} MiB/s", m[3], SPEED))
    return rows


def rows_login(out):
    m = search(out, r"medians: press to client start " + NUMBER + r" ms, plain TCP connect \+ request \+ reply " +
               NUMBER + r" ms")
    overhead = find(out, r"overhead " + NUMBER + r" ms")
    w = search(out, r"silent server: waited " + NUMBER + r" ms, processor time " + NUMBER +
               r" ms, ratio " + NUMBER)
    return [("login_bench", f"Start pressed to client started, vs plain TCP exchange (overhead {overhead} ms)",
             f"{m[1]} ms", f"{m[2]} ms", find(out, r"ratio " + NUMBER), TIME),
            ("login_bench", "processor time of the window thread over a 5 s wait on a silent server, vs the wait",
             f"{w[2]} ms", f"{w[1]} ms", w[3], CPU)]


def rows_startup(out):
    runs = find(out, r"^([0-9]+) runs each")
    rows = []
    for label, what in (("fair floor window", "fair floor window (same texts and font)"),
                        ("minimal Qt window", "minimal Qt window")):
        t = search(out, r"window shown: launcher " + NUMBER + r" ms, " + label + " " + NUMBER +
                   r" ms \(best\), ratio: " + NUMBER)
        rows.append(("startup_bench", f"start to main window shown (best of {runs}), vs {what}",
                     f"{t[1]} ms", f"{t[2]} ms", t[3], TIME))
    for label, what in (("fair floor window", "fair floor window"),
                        ("minimal Qt window", "minimal Qt window")):
        k = search(out, r"launcher " + NUMBER + r" MiB, " + label + " " + NUMBER +
                   r" MiB \(median\), ratio: " + NUMBER)
        rows.append(("startup_bench", f"peak RSS (VmHWM) once loaded (median of {runs}), vs {what}",
                     f"{k[1]} MiB", f"{k[2]} MiB", k[3], SIZE))
    return rows


def rows_account_server_hostile(out):
    m = search(out, r"player p95 login alone " + NUMBER + r" ms, under attack " + NUMBER +
               r" ms, ratio: " + NUMBER)
    t = search(out, r"timing: unknown-ID login " + NUMBER + r" ms, wrong-password login " + NUMBER +
               r" ms \(medians of 25\), ratio: " + NUMBER)
    return [
        ("account_server_bench hostile",
         "player's p95 login on 127.0.0.1 while 127.0.0.2 floods (idle, non-reading, guessing), "
         "vs the same player's p95 alone",
         f"{m[2]} ms", f"{m[1]} ms", m[3], TIME),
        ("account_server_bench hostile", "unknown-ID login vs wrong-password login (medians)",
         f"{t[1]} ms", f"{t[2]} ms", t[3], TIME),
    ]


def search(out, pattern):
    m = re.search(pattern, out, re.MULTILINE)
    if m is None:
        raise LookupError(f"no line matching /{pattern}/ in:\n{out}")
    return m


def find(out, pattern):
    return search(out, pattern)[1]


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return (f"{model}, {os.cpu_count()} cores, Linux {platform.release()}, "
            f"{time.strftime('%Y-%m-%d %H:%M %Z')}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder with the benchmark programs")
    parser.add_argument("--demo", required=True, help="the sample game folder (for startup_bench)")
    parser.add_argument("--runs", type=int, default=10, help="start-up runs of each program")
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))

    # Best of more repeats than the programs' defaults where a repeat is cheap: the machine is
    # shared, and the best run is the one least disturbed.
    benches = [
        ([os.path.join(args.bin, "decode_text_bench")], rows_decode_text),
        ([os.path.join(args.bin, "ini_read_bench"), "50"], rows_ini_read),
        ([os.path.join(args.bin, "ini_write_bench")], rows_ini_write),
        ([os.path.join(args.bin, "lang_lookup_bench"), "50"], rows_lang_lookup),
        ([os.path.join(args.bin, "socket_bench"), "10"], rows_socket),
        ([os.path.join(args.bin, "login_bench")], rows_login),
        ([os.path.join(args.bin, "account_server_bench"), "hostile"], rows_account_server_hostile),
        ([sys.executable, os.path.join(here, "startup_bench.py"), "--bin", args.bin, "--demo", args.demo,
          "--runs", str(args.runs)], rows_startup),
    ]
    rows = []
    with tempfile.TemporaryDirectory(prefix="launcher-bench-runtime-") as runtime:
        os.chmod(runtime, 0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
        for command, parse in benches:
            name = os.path.basename(command[1] if command[0] == sys.executable else command[0])
            print(f"bench: running {name}", file=sys.stderr, flush=True)
            done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if done.returncode != 0:
                print(f"bench: {name} failed ({done.returncode}):\n{done.stdout}{done.stderr}", file=sys.stderr)
                return 1
            try:
                rows += parse(done.stdout)
            except LookupError as e:
                print(f"bench: {name}: {e}", file=sys.stderr)
                return 1

    print(f"Machine: {machine()}")
    print()
    print("| benchmark | measured against its floor, same run | launcher | floor | ratio | ratio is |")
    print("|---|---|---:|---:|---:|---|")
    for bench, what, subject, floor, ratio, meaning in rows:
        print(f"| {bench} | {what} | {subject} | {floor} | {ratio} | {meaning} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
