#!/usr/bin/env python3
"""More of a player's journeys through the real launcher on a virtual X server, typed with
xdotool, against the real account server (and a local update service):

    journeys_e2e.py --bin build/bin --demo demo --scenario languages [--scale 2] [--shots DIR]
    journeys_e2e.py --bin build/bin --demo demo --scenario refusals  [--shots DIR]
    journeys_e2e.py --bin build/bin --demo demo --scenario update    [--shots DIR]

languages: the first start on a fresh user (no user file, no version.ini); every language the
  shipped file offers is chosen in the selector and shown (the window title says which, and a
  screenshot of each is kept); the window is closed the way a window manager closes it and
  opened again: the typed account is remembered and the language is again the one the system's
  language chooses.
refusals: an account registered with a Chinese nickname (stored as the server received it), a
  wrong password, then the server gone: each ends with a message box, the log says why, the
  client is never started and the window goes on working.
update: the update service offers a newer version; answering Yes hands the download address
  to the desktop's opener (a stand-in xdg-open that records it).
Exits non-zero with a message on the first failed check, 77 when the machine cannot run it."""
import argparse
import http.server
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launcher_e2e import (Desktop, Xvfb, fail, free_port, stop_process, wait_for,  # noqa: E402
                          wait_listening, write_utf16_ini)
from x11_close import close_window  # noqa: E402

BOX = "^Launcher$"  # the title of the launcher's message boxes
PASSWORD = "s3cret"


def read_utf16_ini(path):
    """{section: {key: value}} of a UTF-16LE INI file with a mark (the shipped language file)."""
    sections, current = {}, None
    for line in open(path, "rb").read().decode("utf-16").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1].upper(), {})
        elif current is not None and "=" in line and not line.startswith(";"):
            key, value = line.split("=", 1)
            current[key.strip().upper()] = value.strip()
    return sections


def expected_title(sections, language):
    """The window title's words for a language: its own text or its "rel" language's."""
    seen = set()
    while language not in seen:
        seen.add(language)
        section = sections.get(language, {})
        if "01000001" in section:
            return section["01000001"].split("{1}")[0].strip()
        language = section.get("REL", sections["DEFAULT"]["REL"]).upper().zfill(4)
    fail("no title text for " + language)


class Game:
    """A fresh game folder with the launcher, its library and the shipped files; the player's
    home; the account server; the virtual display."""

    def __init__(self, args, work, update_url=None):
        self.args, self.work = args, work
        self.folder = os.path.join(work, "game")
        shutil.copytree(args.demo, self.folder)
        for name in ("launcher", "libkvlapi.so", "liblauncher_http.so"):
            shutil.copy2(os.path.join(args.bin, name), self.folder)
        self.port = free_port()
        write_utf16_ini(os.path.join(self.folder, "Launcher", "launcher.ini"),
                        "[Client]\nServerIP=127.0.0.1\nServerPort=%d\n[EXE]\nClient=qorm.exe\n"
                        "Locale=2052\n[Update]\nEnabled=%d\nAppName=Zelvix\nURL=%s\n"
                        % (self.port, 1 if update_url else 0, update_url or ""))
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)
        self.user_file = os.path.join(self.home, ".config", "KVL", "launcher-user.ini")
        self.log = os.path.join(self.folder, "Launcher", "Launcher.log")
        self.db = os.path.join(work, "accounts.sqlite")
        self.server_log = os.path.join(work, "server.log")
        self.server = self.launcher = None
        self.xvfb = Xvfb(*(("2048x1536x24",) if args.scale == "2" else ()))
        self.desktop = Desktop(self.xvfb.display)
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        self.opened = os.path.join(work, "opened.txt")
        # The desktop's opener, recorded: Qt hands web addresses to xdg-open.
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % self.opened)
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        self.env = dict(os.environ, DISPLAY=self.xvfb.display, HOME=self.home,
                        LANG="zh_CN.UTF-8", LC_ALL="", QT_QPA_PLATFORM="xcb",
                        PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
                        QT_SCALE_FACTOR=args.scale)
        for name in ("APPDATA", "XDG_CONFIG_HOME", "LC_MESSAGES", "BROWSER", "DEFAULT_BROWSER"):
            self.env.pop(name, None)
        self.shots = []

    def start_server(self):
        with open(self.server_log, "a") as log:
            self.server = subprocess.Popen(
                [os.path.join(self.args.bin, "zelvix-account-server"), "--port", str(self.port),
                 "--listen", "127.0.0.1", "--db", self.db, "--game-server", "192.168.77.5",
                 "--game-port", "7100"], stdout=log, stderr=subprocess.STDOUT)
        wait_listening("127.0.0.1", self.port, "the account server")

    def stop_server(self):
        self.server.send_signal(signal.SIGTERM)
        self.server.wait(timeout=10)

    def start_launcher(self):
        with open(os.path.join(self.work, "launcher.out"), "a") as out:
            self.launcher = subprocess.Popen(["./launcher"], cwd=self.folder, env=self.env,
                                             stdout=out, stderr=subprocess.STDOUT)
        self.window = self.desktop.window("Zelvix", on_timeout=self.launcher_report)
        self.desktop.focus(self.window)
        time.sleep(0.7)  # the window finishes loading its language before taking keys

    def launcher_report(self):
        """What the launcher said and whether it still runs, for a failure message."""
        state = "running" if self.launcher.poll() is None else "ended with %s" % self.launcher.returncode
        out = open(os.path.join(self.work, "launcher.out"), errors="replace").read()[-3000:]
        return "the launcher is %s; its output:\n%s\nits log:\n%s" % (state, out, self.log_text()[-3000:])

    def title(self):
        return self.desktop.run("getwindowname", self.window).stdout.strip()

    def boxes(self):
        return self.desktop.run("search", "--onlyvisible", "--name", BOX).stdout.split()

    def wait_box(self, what):
        box = wait_for(lambda: self.boxes(), 15, "a message box: " + what)[0]
        self.desktop.focus(box)
        time.sleep(0.3)
        return box

    def dismiss_box(self, key="Return"):
        self.desktop.key(key)
        wait_for(lambda: not self.boxes(), 10, "the message box to close")
        self.desktop.focus(self.window)
        time.sleep(0.3)

    def log_text(self):
        if not os.path.exists(self.log):
            return ""
        return open(self.log, "rb").read().decode("utf-16", errors="replace")

    def shot(self, name):
        if self.args.shots:
            os.makedirs(self.args.shots, exist_ok=True)
            path = os.path.join(self.args.shots, "%s-%s%s.png" % (
                self.args.scenario, name, "-x2" if self.args.scale == "2" else ""))
            self.desktop.screenshot(path)
            self.shots.append(path)

    def close(self):
        """Closes the window as a window manager would and waits for the program to end."""
        if not close_window(self.xvfb.display, self.window):
            fail("could not reach the X display to close the window")
        try:
            return self.launcher.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the launcher did not end after its window was closed")

    def client_started(self):
        return os.path.exists(os.path.join(self.folder, "client-started.txt"))

    def alive(self):
        if self.launcher.poll() is not None:
            fail("the launcher ended (%s)" % self.launcher.returncode)

    def stop(self):
        for process in (self.launcher, self.server):
            stop_process(process)
        self.xvfb.stop()


def user_key(game, key):
    text = open(game.user_file, "rb").read().decode("utf-16")
    found = re.search(r"^%s=(.*)$" % key, text, re.M)
    return found.group(1).strip() if found else None


def languages(game):
    sections = read_utf16_ini(os.path.join(game.folder, "Launcher", "launcher-lang.ini"))
    offered = [code.strip().upper().zfill(4) for code in sections["DEFAULT"]["LANG"].split(",")]
    for fresh in (os.path.join(game.folder, "version.ini"), game.user_file):
        if os.path.exists(fresh):
            fail("not a first start: %s exists" % fresh)
    game.start_launcher()
    if os.path.exists(os.path.join(game.folder, "version.ini")):
        fail("the first start wrote version.ini")
    if not os.path.exists(game.user_file):
        fail("the first start made no user file")
    if not game.title().startswith(expected_title(sections, "0804")):
        fail("a Chinese system starts in %r" % game.title())
    # Two Tabs reach the account field; typed there, it is saved when the window closes.
    game.desktop.key("Tab", "Tab")
    game.desktop.type("remember_me")
    # Three more Tabs reach the language selector (past the password, the checked address
    # family; the Direct3D choice is off without its library); each Down applies the next.
    game.desktop.key("Tab", "Tab", "Tab")
    for index, language in enumerate(offered):
        if index > 0:
            game.desktop.key("Down")
        want = expected_title(sections, language)
        wait_for(lambda: game.title().startswith(want), 10,
                 "the title of %s (%r), still %r" % (language, want, game.title()))
        game.alive()
        time.sleep(0.3)
        game.shot(language)
    if game.boxes():
        fail("switching languages showed a message")

    code = game.close()
    if code != 0:
        fail("the launcher ended with %s after its window was closed" % code)
    if user_key(game, "ID") != "remember_me":
        fail("the closed window did not save the account: %r" % user_key(game, "ID"))
    if "Form::Unload" not in game.log_text():
        fail("the log shows no unload:\n" + game.log_text())

    game.start_launcher()
    # Not stored: the language comes again from the system's language.
    if not game.title().startswith(expected_title(sections, "0804")):
        fail("the reopened window is in %r" % game.title())
    game.shot("reopened")
    game.close()
    if user_key(game, "ID") != "remember_me":
        fail("the account was not remembered over a restart")
    print("OK: %d languages shown, closed and reopened with the account remembered" % len(offered))


def refusals(game):
    game.start_server()
    game.start_launcher()
    nickname = "玩家一号"
    game.desktop.key("alt+r")  # the registration panel, cursor in its first field
    time.sleep(0.4)
    game.desktop.type("chinese_nick")
    game.desktop.key("Tab")
    game.desktop.type(nickname)
    game.desktop.key("Tab")
    game.desktop.type(PASSWORD)
    game.desktop.key("Tab")
    game.desktop.type(PASSWORD)
    game.shot("register")
    game.desktop.key("alt+s")
    game.wait_box("the registration's answer")
    game.shot("registered")
    game.dismiss_box()
    with sqlite3.connect(game.db) as db:
        row = db.execute("SELECT nickname FROM accounts WHERE id = ?",
                         (b"chinese_nick",)).fetchone()
    if row is None:
        fail("the server has no account chinese_nick")
    if bytes(row[0]).decode("gb18030") != nickname:
        fail("the nickname arrived as %r" % bytes(row[0]))

    # After a registration the cursor waits in the password field: a wrong one, then Enter.
    game.desktop.type("wrong-password")
    game.desktop.key("Return")
    game.wait_box("the wrong password")
    game.shot("wrong-password")
    game.dismiss_box()
    if "C<-FF0101000" not in game.log_text().replace("\r\n", "\n"):
        fail("the log has no refusal line:\n" + game.log_text())
    game.alive()

    # The server goes away; the next try cannot connect.
    game.stop_server()
    game.desktop.focus(game.window)
    game.desktop.key("Return")
    game.wait_box("the server being down")
    game.shot("server-down")
    game.dismiss_box()
    if "C==10061" not in game.log_text():
        fail("the log has no refused connection:\n" + game.log_text())
    game.alive()
    if game.client_started():
        fail("the client was started")
    game.close()
    print("OK: Chinese nickname stored, wrong password and server down told, nothing started")


class UpdateService(http.server.BaseHTTPRequestHandler):
    answer = b""
    requests = []

    def do_GET(self):  # noqa: N802 (the name http.server calls)
        UpdateService.requests.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(self.answer)))
        self.end_headers()
        self.wfile.write(self.answer)

    def log_message(self, *args):
        pass


def update(game, service):
    download = "http://downloads.lan/zelvix/setup-9.9.9.exe"
    UpdateService.answer = ("<update><newver>9.9.9</newver><downurl>%s</downurl></update>"
                            % download).encode()
    game.start_launcher()
    game.desktop.key("alt+u")
    game.wait_box("the newer version's question")
    game.shot("question")
    game.dismiss_box()  # Yes is the default answer
    wait_for(lambda: os.path.exists(game.opened), 15, "the desktop's opener")
    opened = open(game.opened).read().split()
    if opened != [download]:
        fail("the opener was given %r" % opened)
    if not UpdateService.requests or "app=Zelvix" not in UpdateService.requests[0] \
            or "appver=1.0.0" not in UpdateService.requests[0]:
        fail("the update service was asked %r" % UpdateService.requests)
    game.alive()
    game.close()
    print("OK: the newer version was offered and its address handed to the opener")

    # The desktop cannot open it: the opener gives up at once, or there is none at all (PATH
    # holds no xdg-open and no browser). The player is told so with the address; the log
    # says why.
    failing = os.path.join(game.work, "bin-failing")
    os.makedirs(failing)
    with open(os.path.join(failing, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
                "exit 3\n")
    os.chmod(os.path.join(failing, "xdg-open"), 0o755)
    nothing = os.path.join(game.work, "bin-empty")
    os.makedirs(nothing)
    cases = (("opener-fails", failing, "xdg-open ended with status 3: xdg-open: no method "
              "available for opening '%s'" % download),
             ("no-opener", nothing, "xdg-open is not installed"))
    for name, path, why in cases:
        game.env["PATH"] = path
        game.start_launcher()
        game.desktop.key("alt+u")
        question = game.wait_box("the newer version's question")
        game.desktop.key("Return")  # Yes; the next box follows at once
        box = wait_for(lambda: [b for b in game.boxes() if b != question], 15,
                       "why the download page could not be opened")[0]
        game.desktop.focus(box)
        time.sleep(0.3)
        game.shot(name)
        game.dismiss_box()
        line = "cmCheckUpdate: the desktop could not open %s: %s" % (download, why)
        if game.log_text().count(line) != 1:
            fail("%s: the log does not say %r:\n%s" % (name, line, game.log_text()[-2000:]))
        if "The update check failed" in game.log_text():
            fail(name + ": the check was reported as failed")
        game.alive()
        game.close()
        print("OK: %s: the player is told why, with the address" % name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--scenario", choices=["languages", "refusals", "update"], required=True)
    parser.add_argument("--scale", choices=["1", "2"], default="1")
    parser.add_argument("--shots", help="folder for the screenshots")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            print("SKIP: %s is missing" % tool)
            sys.exit(77)

    work = tempfile.mkdtemp(prefix="launcher-journey-")
    game = service = None
    try:
        url = None
        if args.scenario == "update":
            service = http.server.ThreadingHTTPServer(("127.0.0.1", 0), UpdateService)
            threading.Thread(target=service.serve_forever, daemon=True).start()
            url = "http://127.0.0.1:%d/zelvix/update" % service.server_address[1]
        game = Game(args, work, url)
        {"languages": languages, "refusals": refusals,
         "update": lambda g: update(g, service)}[args.scenario](game)
        if game.shots:
            print("screenshots: " + " ".join(game.shots))
    finally:
        if game:
            game.stop()
        if service:
            service.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
