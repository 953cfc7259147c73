#!/usr/bin/env python3
"""End to end, as a player: the real launcher binary in a fresh game folder on a virtual X
server, driven by typing (xdotool), against the real account server on loopback.

    launcher_e2e.py --bin build/bin --demo demo [--family 4|6] [--screenshot out.png]
                    [--keep-game DIR]

Scenario: register an account through the registration panel, log in with it, and check what
the stand-in game client received (arguments, __COMPAT_LAYER, working directory), the
game's version.ini (SERVER section written, other sections untouched) and the user file
(mode 0600). Exits non-zero with a message on the first failed check."""
import argparse
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

GAME_SERVER, GAME_PORT = "192.168.77.5", "7100"
PASSWORD = "s3cret"
FIXED_PIECE = "90817263549081726354908172635490 6629 855896"


def local_seconds():
    """Seconds from 1970 to the present local clock time, as the launcher counts them."""
    now = time.time()
    return int(now + time.localtime(now).tm_gmtoff)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def free_port():
    with socket.socket(socket.AF_INET6 if socket.has_ipv6 else socket.AF_INET) as s:
        s.bind(("::" if socket.has_ipv6 else "", 0))
        return s.getsockname()[1]


def wait_listening(host, port, what):
    """Waits until a TCP connection to host:port succeeds."""
    def listens():
        try:
            socket.create_connection((host, port), timeout=0.2).close()
            return True
        except OSError:
            return False
    wait_for(listens, 20, what)


def stop_process(process):
    """Ends a child that still runs: SIGTERM, then SIGKILL after five seconds."""
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def ipv6_loopback_works():
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


def write_utf16_ini(path, text):
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"))


class Xvfb:
    """A virtual X server; -noreset keeps it from resetting when its last client (a launcher
    that just closed) goes, which would refuse the next launcher's connection."""

    def __init__(self, screen="1024x768x24"):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as r:
            number = r.readline().strip()
        if not number:
            fail("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Desktop:
    """xdotool on one display, addressing the launcher's window."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)

    def window(self, name, on_timeout=None):
        def find():
            out = self.run("search", "--onlyvisible", "--name", name).stdout.split()
            return out[0] if out else None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            found = find()
            if found:
                return found
            time.sleep(0.1)
        names = [self.run("getwindowname", w).stdout.strip()
                 for w in self.run("search", "--onlyvisible", "--name", ".").stdout.split()]
        fail("timed out waiting for the window %s; visible windows: %s%s"
             % (name, names, "\n" + on_timeout() if on_timeout else ""))

    def focus(self, window):
        self.run("windowfocus", "--sync", window)

    def key(self, *keys):
        self.run("key", "--clearmodifiers", "--delay", "40", *keys)

    def type(self, text):
        # A character with no key of its own is typed through a keycode xdotool remaps for it and
        # restores after: a slow launcher (the sanitizer build) must read the key before that, so
        # such text goes slower.
        self.run("type", "--delay", "30" if text.isascii() else "120", text)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def register_then_reopen(start_launcher, desktop, args, server_log, shot, user_file):
    """First start on a fresh user: register through the panel, close, start again and log
    in with the remembered account. Returns the running launcher."""
    launcher = start_launcher()
    if args.family == "6":
        # The address family option: four Tabs reach the checked one (IPv4), an arrow key
        # moves the choice to IPv6; the choice is saved with the account.
        for _ in range(4):
            desktop.key("Tab")
        desktop.key("Right")
    desktop.key("alt+r")  # opens the panel with the cursor in its first field
    time.sleep(0.4)
    desktop.type("player_1")
    desktop.key("Tab")
    desktop.type("Nick")
    desktop.key("Tab")
    desktop.type(PASSWORD)
    desktop.key("Tab")
    desktop.type(PASSWORD)
    shot("register")
    desktop.key("alt+s")
    wait_for(lambda: "player_1" in open(server_log).read(), 10,
             "the registration to reach the server")
    time.sleep(0.8)
    shot("registered")
    desktop.key("Return")  # the success message
    wait_for(lambda: os.path.exists(user_file), 5, "the user file")
    launcher.send_signal(signal.SIGTERM)
    launcher.wait(timeout=10)

    # Second start: the account is remembered; Tab to the password, type it, Enter.
    launcher = start_launcher()
    for _ in range(3):
        desktop.key("Tab")
    desktop.type(PASSWORD)
    desktop.key("Return")
    return launcher


def check_client(content, game, user_file):
    lines = dict(line.split(": ", 1) for line in content.splitlines() if ": " in line)
    if lines.get("__COMPAT_LAYER") != "WIN7RTM 16BITCOLOR":
        fail("__COMPAT_LAYER was " + repr(lines.get("__COMPAT_LAYER")))
    if os.path.realpath(lines.get("directory", "")) != os.path.realpath(game):
        fail("the client ran in " + lines.get("directory", "?"))
    pieces = [lines.get("argument %d" % i) for i in (1, 2, 3)]
    first = (pieces[0] or "").split("|")
    if len(first) != 4 or not first[0].isdigit() or not first[2].isdigit():
        fail("unexpected first argument " + repr(pieces[0]))
    if abs(int(first[2]) - local_seconds()) > 120:
        fail("the seconds piece is not the local clock: " + first[2])
    if first[3] + " " + (pieces[1] or "") + " " + (pieces[2] or "") != FIXED_PIECE:
        fail("the fixed piece is " + repr(pieces))
    if content.count("started:") != 1:
        fail("the client was started more than once")
    ini = open(os.path.join(game, "version.ini"), "rb").read()
    text = ini.decode("utf-16") if ini.startswith(b"\xff\xfe") else ini.decode("latin-1")
    for expected in ("IP1=" + GAME_SERVER, "PORT1=" + GAME_PORT, "Name=Zelvix", "Keep=yes"):
        if expected not in text:
            fail("version.ini lacks %s:\n%s" % (expected, text))
    mode = stat.S_IMODE(os.stat(user_file).st_mode)
    if mode != 0o600:
        fail("the user file has mode %o" % mode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--family", choices=["4", "6"], default="4")
    parser.add_argument("--screenshot", help="base name of the screenshots (….png)")
    parser.add_argument("--account", help="ID:PASSWORD: log in with this account, made by the "
                        "server at its start, instead of registering one first (the demo)")
    parser.add_argument("--keep-game", help="lay the game folder out here (replacing what is "
                        "there) and keep it, with its Launcher/Launcher.log, after the run")
    args = parser.parse_args()
    if args.family == "6" and not ipv6_loopback_works():
        print("SKIP: no IPv6 loopback on this machine")
        sys.exit(77)

    work = tempfile.mkdtemp(prefix="launcher-e2e-")
    server = launcher = xvfb = None
    try:
        game = os.path.join(work, "game")
        if args.keep_game:
            game = os.path.abspath(args.keep_game)
            shutil.rmtree(game, ignore_errors=True)
        shutil.copytree(args.demo, game)
        for name in ("launcher", "libkvlapi.so", "liblauncher_http.so"):
            shutil.copy2(os.path.join(args.bin, name), game)
        host = "::1" if args.family == "6" else "127.0.0.1"
        port = free_port()
        write_utf16_ini(os.path.join(game, "Launcher", "launcher.ini"),
                        "[Client]\nServerIP=%s\nServerPort=%d\n[EXE]\nClient=qorm.exe\n"
                        "Locale=2052\n[Update]\nEnabled=0\n" % (host, port))
        # version.ini as the game ships it: the launcher must change only its SERVER section.
        with open(os.path.join(game, "version.ini"), "wb") as f:
            f.write(b"[GAME]\r\nName=Zelvix\r\n[SERVER]\r\nIP1=10.0.0.1\r\nPORT1=1\r\n"
                    b"[OTHER]\r\nKeep=yes\r\n")
        home = os.path.join(work, "home")
        os.makedirs(home)

        server_log = os.path.join(work, "server.log")
        with open(server_log, "w") as log:
            server = subprocess.Popen(
                [os.path.join(args.bin, "zelvix-account-server"), "--port", str(port),
                 "--db", os.path.join(work, "accounts.sqlite"),
                 "--game-server", GAME_SERVER, "--game-port", GAME_PORT]
                + (["--add-account", args.account.split(":", 1)[0]] if args.account else []),
                stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
            # The account's password on standard input, kept off the command line.
            server.stdin.write((args.account.split(":", 1)[1] + "\n" if args.account else "")
                               .encode())
            server.stdin.close()

        wait_listening(host, port, "the account server")

        xvfb = Xvfb()
        desktop = Desktop(xvfb.display)
        env = dict(os.environ, DISPLAY=xvfb.display, HOME=home, LANG="zh_CN.UTF-8",
                   LC_ALL="", QT_QPA_PLATFORM="xcb")
        for name in ("APPDATA", "XDG_CONFIG_HOME", "LC_MESSAGES", "QT_SCALE_FACTOR"):
            env.pop(name, None)
        shots = []

        def start_launcher():
            with open(os.path.join(work, "launcher.out"), "a") as out:
                process = subprocess.Popen(["./launcher"], cwd=game, env=env,
                                           stdout=out, stderr=subprocess.STDOUT)
            desktop.focus(desktop.window("Zelvix"))
            time.sleep(0.7)  # the window finishes loading its language before taking keys
            return process

        def shot(name):
            if args.screenshot:
                path = args.screenshot.replace(".png", "") + "-" + name + ".png"
                desktop.screenshot(path)
                shots.append(path)

        user_file = os.path.join(home, ".config", "KVL", "launcher-user.ini")
        if args.account:
            account, password = args.account.split(":", 1)
            launcher = start_launcher()
            desktop.key("Tab")
            desktop.key("Tab")
            desktop.type(account)
            desktop.key("Tab")
            desktop.type(password)
            shot("login")
            desktop.key("Return")
        else:
            launcher = register_then_reopen(start_launcher, desktop, args, server_log, shot,
                                            user_file)
        started = os.path.join(game, "client-started.txt")
        content = wait_for(lambda: os.path.exists(started) and "argument" in open(started).read()
                           and open(started).read(), 20, "the game client to start")
        shot("client-started")
        print(content)
        check_client(content, game, user_file)
        peer = "::1" if args.family == "6" else "127.0.0.1"
        if peer not in open(server_log).read():
            fail("the server saw no request from " + peer)
        print("OK: %s over IPv%s, client started once; screenshots: %s"
              % ("logged in" if args.account else "registered and logged in", args.family,
                 " ".join(shots) or "none"))
    finally:
        for process in (launcher, server):
            stop_process(process)
        if xvfb:
            xvfb.stop()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
