#!/usr/bin/env python3
"""The game client for real: the launcher on a virtual X server, a login typed as a player
types it, and the Windows witness client (tests/wine/witness_client.cpp) started in the game's
place under Wine. The witness writes what the game would see to witness.json; every scenario
asserts on all of it.

    wine_e2e.py --bin build/bin --demo demo --windows DIR --state DIR --scenario NAME

setup          the private locales (zh_CN.UTF-8, en_US.UTF-8) and the private Wine prefix under
               --state, made once and reused by the other scenarios
direct3d       Direct3D 9, then Direct3D 8 chosen in the window: the folder's proxy is loaded in
               both (as on Windows), and it reads the choice the launcher saved
version-ini    no version.ini (the launcher creates a UTF-16 one), a UTF-16LE one, a GBK one with Chinese section names and a UTF-8
               one with a byte-order mark, each under a Chinese (936) and an English (1252)
               locale: the witness reads the game server the account server gave and every
               other key as it was
locale-missing the launcher's locale not installed for Wine and LOCPATH set by the player
               (theirs is used as it is): the game gets code page 1252, the log says so once
               over two logins
locale-made    no LOCPATH and zh_CN.UTF-8 not installed: the launcher makes it in its cache
               folder and the game gets 936; a second launcher uses it without compiling
locale-no-sources  the same without locale sources: 1252, one message box over two starts,
               the log says why
command-line   launch texts from a server: punctuation, backslashes and CJK reach the game
               exactly as sent; a double quote or a run of blanks is refused, nothing written,
               nothing started
start-checks   WINE naming nothing and no wine on PATH: the message box before the login, and
               no request reaches the (recording) account server
missing-library a client importing a DLL its folder lacks: Wine's loader line reaches the game
               log and the message that the game ended at once
window-closed  the launcher's window closed while a client runs: the client runs on, finishes,
               and its log gets everything it wrote

Every Wine process a scenario starts is stopped by it (wineserver -k). Exits non-zero with a
message on the first failed check, 77 when the machine cannot run it."""
import argparse
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from launcher_e2e import (Desktop, Xvfb, fail, free_port, stop_process, wait_for,  # noqa: E402
                          wait_listening, write_utf16_ini)
from x11_close import close_window  # noqa: E402

GAME_SERVER, GAME_PORT = "10.20.30.40", "7101"
ACCOUNT, PASSWORD = "player_1", "s3cret"
FIXED_PIECE = "90817263549081726354908172635490 6629 855896"
LOCALES = {"zh": ("zh_CN", "zh_CN.UTF-8", 936), "en": ("en_US", "en_US.UTF-8", 1252)}
# The shipped language file's mnemonic of the start button, per language.
START_KEY = {"zh": "alt+c", "en": "alt+s"}

# version.ini as a game might ship it; [SERVER] is where the launcher writes.
ORIGINAL_SECTIONS = [
    ("游戏", ["名称=泽维克斯", "版本=1.0"]),
    ("SERVER", ["IP1=10.0.0.1", "PORT1=1", "IP2=9.9.9.9"]),
    ("OTHER", ["Keep=yes"]),
]


def local_seconds():
    now = time.time()
    return int(now + time.localtime(now).tm_gmtoff)


def ini_text(sections):
    return "".join("[%s]\r\n%s\r\n" % (name, "\r\n".join(lines)) for name, lines in sections)


def decode_ansi(data, code_page):
    """Bytes as a Windows program decodes them in its ANSI code page (1252 passes the five
    bytes it leaves undefined through as U+0081 …, as Windows does)."""
    if code_page == 936:
        return data.decode("gbk")
    return "".join(bytes([b]).decode("cp1252", errors="ignore") or chr(b) for b in data)


class Wine:
    """The private prefix and locales, and the environment a launcher runs Wine with."""

    def __init__(self, state):
        self.state = state
        self.prefix = os.path.join(state, "prefix")
        self.locales = os.path.join(state, "locales")
        self.no_locales = os.path.join(state, "no-locales")

    def env(self):
        return {"WINEPREFIX": self.prefix, "WINEDEBUG": "-all"}

    def setup(self):
        os.makedirs(self.no_locales, exist_ok=True)
        for source, name, _ in LOCALES.values():
            target = os.path.join(self.locales, name)
            if not os.path.exists(os.path.join(target, "LC_CTYPE")):
                os.makedirs(self.locales, exist_ok=True)
                subprocess.run(["localedef", "-i", source, "-f", "UTF-8", target], check=True,
                               stdout=subprocess.DEVNULL)
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            started = time.monotonic()
            env = dict(os.environ, **self.env(), WINEDLLOVERRIDES="mscoree,mshtml=")
            env.pop("DISPLAY", None)
            subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=240)
            self.stop()
            print("made the Wine prefix in %.1f s" % (time.monotonic() - started))

    def stop(self):
        env = dict(os.environ, **self.env())
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


class Run:
    """One scenario: an X server, an account server, and game folders to start the launcher in."""

    def __init__(self, args, wine, work):
        self.args, self.wine, self.work = args, wine, work
        self.xvfb = Xvfb()
        self.desktop = Desktop(self.xvfb.display)
        self.server = None
        self.port = free_port()
        self.launcher = None
        self.count = 0

    def start_account_server(self):
        log = open(os.path.join(self.work, "server.log"), "w")
        self.server = subprocess.Popen(
            [os.path.join(self.args.bin, "zelvix-account-server"), "--port", str(self.port),
             "--listen", "127.0.0.1", "--db", os.path.join(self.work, "accounts.sqlite"),
             "--game-server", GAME_SERVER, "--game-port", GAME_PORT,
             "--add-account", ACCOUNT + ":" + PASSWORD], stdout=log, stderr=subprocess.STDOUT)
        wait_listening("127.0.0.1", self.port, "the account server")

    def game_folder(self, version_ini=None, proxy_choice="1", client="witness.exe"):
        """A fresh game folder: the demo, the launcher, the witness (or another client) as the
        client, the proxy stand-in, and enbconvertor.ini with the Direct3D choice ("1" is
        Direct3D 9)."""
        self.count += 1
        game = os.path.join(self.work, "game%d" % self.count)
        shutil.copytree(self.args.demo, game)
        for name in ("launcher", "libkvlapi.so", "liblauncher_http.so"):
            shutil.copy2(os.path.join(self.args.bin, name), game)
        shutil.copy2(os.path.join(self.args.windows, client), os.path.join(game, "qorm.exe"))
        shutil.copy2(os.path.join(self.args.windows, "d3d8.dll"), game)
        with open(os.path.join(game, "enbconvertor.ini"), "wb") as f:
            f.write(b"[PROXY]\r\nEnableProxyLibrary=" + proxy_choice.encode() + b"\r\n")
        write_utf16_ini(os.path.join(game, "Launcher", "launcher.ini"),
                        "[Client]\nServerIP=127.0.0.1\nServerPort=%d\n[EXE]\nClient=qorm.exe\n"
                        "Locale=2052\n[Update]\nEnabled=0\n" % self.port)
        if version_ini is not None:
            with open(os.path.join(game, "version.ini"), "wb") as f:
                f.write(version_ini)
        return game

    def start_launcher(self, game, language, locales=None, system_locales=False, extra=None,
                       wine_errors=False):
        """system_locales: no LOCPATH, so the launcher finds the system's locales only (where the
        ones the scenarios use are not installed) and makes what Wine lacks itself; extra:
        variables to set for the launcher; wine_errors: Wine's err channel left on, as a player
        has it."""
        home = os.path.join(game, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, DISPLAY=self.xvfb.display, HOME=home, LANG=LOCALES[language][1],
                   LOCPATH=locales or self.wine.locales, QT_QPA_PLATFORM="xcb", **self.wine.env())
        for name in ("APPDATA", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "I18NPATH", "LC_ALL",
                     "LC_CTYPE", "LC_MESSAGES", "QT_SCALE_FACTOR", "WINEDLLOVERRIDES", "WINE"):
            env.pop(name, None)
        if system_locales:
            env.pop("LOCPATH")
        if wine_errors:
            env.pop("WINEDEBUG", None)
        env.update(extra or {})
        out = open(os.path.join(game, "launcher.out"), "a")
        self.launcher = subprocess.Popen(["./launcher"], cwd=game, env=env, stdout=out,
                                         stderr=subprocess.STDOUT)
        self.desktop.focus(self.desktop.window("Zelvix", lambda: open(out.name).read()))
        time.sleep(0.7)  # the window finishes loading its language before taking keys

    def log_in(self, language, d3d_key=None, shot=None):
        """Types the account and password; d3d_key changes the Direct3D choice (two Tabs from the
        password reach its checked option) before the start button's mnemonic is pressed."""
        d = self.desktop
        d.key("Tab")
        d.key("Tab")
        d.type(ACCOUNT)
        d.key("Tab")
        d.type(PASSWORD)
        if d3d_key:
            d.key("Tab")
            d.key("Tab")
            d.key(d3d_key)
        if shot:
            self.shot(shot)
        d.key(START_KEY[language])

    def witness(self, game):
        path = os.path.join(game, "witness.json")
        wait_for(lambda: os.path.exists(path), 40, "the witness to write what it saw")
        with open(path) as f:
            seen = json.load(f)
        os.remove(path)
        return seen

    def shot(self, name):
        os.makedirs(self.args.shots, exist_ok=True)
        self.desktop.screenshot(os.path.join(self.args.shots, name + ".png"))

    def close_launcher(self):
        stop_process(self.launcher)
        self.launcher = None

    def stop(self):
        stop_process(self.launcher)
        stop_process(self.server)
        self.wine.stop()
        self.xvfb.stop()


def log_text(game):
    with open(os.path.join(game, "Launcher", "Launcher.log"), "rb") as f:
        return f.read().decode("utf-16")


def check_start(seen, game, code_page, launch_text=None):
    """What every start must show: the command line Windows would build, the environment, the
    code page, the game server read through the profile API."""
    after = seen["after_program"]
    match = re.fullmatch(r"(-?\d+)\|(.*)\|(\d+)\|" + re.escape(FIXED_PIECE), after)
    if not match:
        fail("the text after the program name is %r" % after)
    if launch_text is not None and match.group(2) != launch_text:
        fail("the launch text arrived as %r, sent %r" % (match.group(2), launch_text))
    if abs(int(match.group(3)) - local_seconds()) > 120:
        fail("the seconds piece is not the local clock: " + match.group(3))
    program = seen["argv"][0]
    if seen["command_line"] != '"%s" %s' % (program, after):
        fail("the command line is %r" % seen["command_line"])
    if " ".join(seen["argv"][1:]) != after or "" in seen["argv"][1:]:
        fail("the arguments %r do not rebuild %r" % (seen["argv"], after))
    expected_dir = "Z:" + os.path.realpath(game).replace("/", "\\")
    if seen["current_directory"].lower() != expected_dir.lower():
        fail("the game ran in %r, not %r" % (seen["current_directory"], expected_dir))
    if not program.lower().endswith("\\qorm.exe"):
        fail("the program is %r" % program)
    if seen["compat_layer"] != "WIN7RTM 16BITCOLOR":
        fail("__COMPAT_LAYER is %r" % seen["compat_layer"])
    if seen["ansi_code_page"] != code_page:
        fail("the game's ANSI code page is %r, not %d" % (seen["ansi_code_page"], code_page))
    if (seen["ip1"], seen["port1"]) != (GAME_SERVER, GAME_PORT):
        fail("the game reads IP1/PORT1 %r/%r" % (seen["ip1"], seen["port1"]))


def check_proxy(seen, choice):
    if "d3d8=n,b" not in (seen["dll_overrides"] or ""):
        fail("WINEDLLOVERRIDES is %r" % seen["dll_overrides"])
    if seen["d3d8"] != "folder" or not seen["d3d8_same_on_load_library"]:
        fail("the game loaded the %r d3d8.dll, not the folder's proxy" % seen["d3d8"])
    if seen["enable_proxy_library"] != choice or seen["proxy_mode"] != (9 if choice == "1" else 8):
        fail("the proxy read EnableProxyLibrary=%r and went to Direct3D %r"
             % (seen["enable_proxy_library"], seen["proxy_mode"]))


def scenario_direct3d(run):
    run.start_account_server()
    # The folder starts with the other choice, so the window's option is really moved. Two Tabs
    # from the password reach the Direct3D group at its checked option: Right moves the choice
    # from Direct3D 8 to 9, Left from 9 back to 8.
    for wanted, start_with, key, name in (("1", "0", "Right", "d3d9"), ("0", "1", "Left", "d3d8")):
        game = run.game_folder(proxy_choice=start_with)
        run.start_launcher(game, "zh")
        run.log_in("zh", d3d_key=key, shot="wine-" + name)
        seen = run.witness(game)
        run.close_launcher()
        check_start(seen, game, 936)
        check_proxy(seen, wanted)
        with open(os.path.join(game, "enbconvertor.ini"), "rb") as f:
            saved = f.read()
        if b"EnableProxyLibrary=" + wanted.encode() not in saved:
            fail("enbconvertor.ini holds %r" % saved)
        print("OK: Direct3D %s chosen: the folder's proxy loaded, it reads %s"
              % ("9" if wanted == "1" else "8", wanted))


def scenario_version_ini(run):
    run.start_account_server()
    text = ini_text(ORIGINAL_SECTIONS)
    states = {
        "new": None,
        "utf16": b"\xff\xfe" + text.encode("utf-16-le"),
        "gbk": text.encode("gbk"),
        "utf8bom": b"\xef\xbb\xbf" + text.encode("utf-8"),
    }
    for language in ("zh", "en"):
        code_page = LOCALES[language][2]
        for state, original in states.items():
            game = run.game_folder(version_ini=original)
            run.start_launcher(game, language)
            run.log_in(language)
            seen = run.witness(game)
            run.close_launcher()
            check_start(seen, game, code_page)
            check_proxy(seen, "1")
            if original is None:
                sections = [("SERVER", ["IP1=" + GAME_SERVER, "PORT1=" + GAME_PORT])]
            else:
                if state == "gbk":
                    # An ANSI file is read in the game's code page, whatever wrote it.
                    text_seen = decode_ansi(original, code_page)
                else:
                    text_seen = text
                sections = []
                for block in text_seen.split("[")[1:]:
                    name, rest = block.split("]", 1)
                    sections.append((name, [line for line in rest.split("\r\n") if line]))
                sections = [(name, ["IP1=" + GAME_SERVER if l.startswith("IP1=") else
                                    "PORT1=" + GAME_PORT if l.startswith("PORT1=") else l
                                    for l in lines]) for name, lines in sections]
            if list(seen["version_ini"].items()) != [(n, l) for n, l in sections]:
                fail("%s/%s: the game reads version.ini as %r, expected %r"
                     % (state, language, seen["version_ini"], sections))
            with open(os.path.join(game, "version.ini"), "rb") as f:
                written = f.read()
            # A missing file is created as UTF-16 (the INI class makes it so); the others keep
            # their encoding.
            marks = {"new": b"\xff\xfe", "utf16": b"\xff\xfe", "utf8bom": b"\xef\xbb\xbf"}
            if state in marks and not written.startswith(marks[state]):
                fail("%s: the launcher wrote %r" % (state, written[:8]))
            if state == "gbk" and written[:2] in (b"\xff\xfe", b"\xef\xbb"):
                fail("gbk: an ANSI file was written with a mark")
            print("OK: %s version.ini under %s (code page %d): IP1/PORT1 read right, the "
                  "rest as it was" % (state, LOCALES[language][1], code_page))


def scenario_locale_missing(run):
    run.start_account_server()
    game = run.game_folder()
    run.start_launcher(game, "zh", locales=run.wine.no_locales)
    run.log_in("zh")
    check_start(run.witness(game), game, 1252)
    # A second start in the same run: the fields keep what was typed.
    run.desktop.focus(run.desktop.window("Zelvix"))
    run.desktop.key(START_KEY["zh"])
    check_start(run.witness(game), game, 1252)
    log = log_text(game)
    note = ("StartClient: Wine gives the game code page 1252, the launcher writes code page "
            "936: the locale zh_CN.UTF-8 is not installed")
    if log.count(note) != 1:
        fail("the log says %d times %r:\n%s" % (log.count(note), note, log))
    run.close_launcher()
    print("OK: without the zh_CN.UTF-8 locale the game gets 1252, and the log says it once")


def system_has_locale(name):
    env = dict(os.environ, LC_ALL=name)
    env.pop("LOCPATH", None)
    out = subprocess.run(["locale", "charmap"], env=env, capture_output=True, text=True)
    return "Cannot set" not in out.stderr and out.stdout.strip() == "UTF-8"


def message_boxes(run):
    return run.desktop.run("search", "--onlyvisible", "--name", "^Launcher$").stdout.split()


def scenario_locale_made(run):
    """The system lacks zh_CN.UTF-8 and the player set no LOCPATH: the launcher compiles it into
    the player's cache folder while its window is open, and the game gets code page 936."""
    if system_has_locale("zh_CN.UTF-8"):
        print("SKIP: zh_CN.UTF-8 is installed on this system; the launcher has nothing to make")
        sys.exit(77)
    run.start_account_server()
    cache = os.path.join(run.work, "cache")
    for count in (1, 2):
        game = run.game_folder()
        run.start_launcher(game, "zh", system_locales=True, extra={"XDG_CACHE_HOME": cache})
        run.log_in("zh")
        check_start(run.witness(game), game, 936)
        folder = os.path.join(cache, "zelvix-launcher", "locales")
        made = os.path.join(folder, "zh_CN.UTF-8", "LC_CTYPE")
        if not os.path.exists(made):
            fail("no locale in %s: %r" % (folder, os.listdir(folder) if os.path.isdir(folder)
                                           else None))
        if os.stat(folder).st_mode & 0o777 != 0o700:
            fail("the locale folder has mode %o" % (os.stat(folder).st_mode & 0o777))
        if [n for n in os.listdir(folder) if n.startswith(".")]:
            fail("half-made locales left behind: %r" % os.listdir(folder))
        if count == 1:
            stamp = os.stat(made).st_mtime_ns
        elif os.stat(made).st_mtime_ns != stamp:
            fail("the second launcher compiled the locale again")
        log = log_text(game)
        if "code page" in log or "could not be made" in log:
            fail("the log reports a code page problem:\n" + log)
        if message_boxes(run):
            fail("a message box is open")
        run.close_launcher()
    print("OK: zh_CN.UTF-8 made in the cache folder once, the game gets 936 both times")


def scenario_locale_no_sources(run):
    """The locale is missing and its sources are not there (I18NPATH names an empty folder): the
    game starts with 1252, the player is told the cause and the fix once, the log says it."""
    if system_has_locale("zh_CN.UTF-8"):
        print("SKIP: zh_CN.UTF-8 is installed on this system")
        sys.exit(77)
    run.start_account_server()
    game = run.game_folder()
    empty = os.path.join(run.work, "no-sources")
    os.makedirs(empty)
    run.start_launcher(game, "zh", system_locales=True,
                       extra={"XDG_CACHE_HOME": os.path.join(run.work, "cache"),
                                  "I18NPATH": empty})
    run.log_in("zh")
    check_start(run.witness(game), game, 1252)
    boxes = wait_for(lambda: message_boxes(run), 10, "the message box about the locale")
    run.shot("wine-locale-no-sources")
    run.desktop.focus(boxes[0])
    run.desktop.key("Return")
    wait_for(lambda: not message_boxes(run), 10, "the message box to close")
    # A second start in the same run: the game starts, nothing is said again.
    run.desktop.focus(run.desktop.window("Zelvix"))
    run.desktop.key(START_KEY["zh"])
    check_start(run.witness(game), game, 1252)
    time.sleep(2)
    if message_boxes(run):
        fail("the locale's message box came again on the second start")
    log = log_text(game)
    lines = {
        "StartClient: Wine gives the game code page 1252, the launcher writes code page 936: "
        "the locale zh_CN.UTF-8 is not installed": 1,
        "StartClient: the locale zh_CN.UTF-8 could not be made: no locale sources in " + empty: 1,
    }
    for line, count in lines.items():
        if log.count(line) != count:
            fail("the log says %d times %r:\n%s" % (log.count(line), line, log))
    if os.path.exists(os.path.join(run.work, "cache", "zelvix-launcher", "locales",
                                   "zh_CN.UTF-8")):
        fail("a locale was made without sources")
    run.close_launcher()
    print("OK: without locale sources the game gets 1252, the box comes once, the log says why")


class FakeAccountServer:
    """Accepts every login with a given launch text (GBK, as ClientLocale 2052 reads it)."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.launch_text = ""
        self.connections = 0
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections += 1
            with connection:
                data = b""
                while len(data) < 4 or len(data) < 4 + struct.unpack("<H", data[2:4])[0]:
                    chunk = connection.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                address, text = GAME_SERVER.encode(), self.launch_text.encode("gbk")
                body = (b"\x00" + struct.pack("<iH", 42, int(GAME_PORT)) + bytes([len(address)])
                        + address + bytes([len(text)]) + text)
                connection.sendall(b"\xff\x01" + struct.pack("<H", len(body)) + body)
                time.sleep(0.5)


def scenario_command_line(run):
    server = FakeAccountServer()
    run.port = server.port
    carried = ["a\\b\\", "%PATH%^&|<>'x'", "名字-トークン", " lead", "trail "]
    refused = ['say "hi"', "two  blanks"]
    for text in carried + refused:
        server.launch_text = text
        game = run.game_folder()
        run.start_launcher(game, "zh")
        run.log_in("zh")
        if text in carried:
            seen = run.witness(game)
            check_start(seen, game, 936, launch_text=text)
            print("OK: launch text %r reached the game exactly" % text)
        else:
            boxes = wait_for(lambda: run.desktop.run("search", "--onlyvisible", "--name",
                                                     "^Launcher$").stdout.split(), 10,
                             "the refusal's message box")
            time.sleep(3)  # a start, had there been one, would have written by now
            run.shot("wine-refused-%d" % len(text))
            if os.path.exists(os.path.join(game, "witness.json")):
                fail("the game was started with the launch text %r" % text)
            if os.path.exists(os.path.join(game, "version.ini")):
                fail("version.ini was written for the launch text %r" % text)
            run.desktop.focus(boxes[0])
            run.desktop.key("Return")
            print("OK: launch text %r refused, nothing written, nothing started" % text)
        run.close_launcher()


def message_box(run, what):
    """The launcher's message box (captioned "Launcher"), once it shows."""
    return wait_for(lambda: run.desktop.run("search", "--onlyvisible", "--name",
                                            "^Launcher$").stdout.split(), 60, what)[0]


def answer_box(run, box, key="Return"):
    run.desktop.focus(box)
    run.desktop.key(key)
    wait_for(lambda: not run.desktop.run("search", "--onlyvisible", "--name",
                                         "^Launcher$").stdout.split(), 10, "the box to close")


def scenario_start_checks(run):
    server = FakeAccountServer()
    run.port = server.port
    empty = os.path.join(run.work, "empty-path")
    os.makedirs(empty, exist_ok=True)
    cases = [("WINE naming nothing", {"WINE": "/nonexistent/wine-9"},
              "The Wine program named by WINE (/nonexistent/wine-9) cannot be run."),
             ("no wine on PATH", {"PATH": empty},
              "The game is a Windows program and needs Wine, which is not installed.")]
    for name, extra, said in cases:
        game = run.game_folder()
        run.start_launcher(game, "en", extra=extra)
        run.log_in("en")
        box = message_box(run, "the start check's message box (%s)" % name)
        run.shot("wine-start-check-%s" % name.split()[0].lower())
        time.sleep(1)  # a login, had one been sent, would have reached the server by now
        if server.connections:
            fail("%s: the account server was contacted %d times" % (name, server.connections))
        log = log_text(game)
        if "cmStartClient: the client cannot be started, nothing sent: " + said not in log:
            fail("%s: the log does not say %r:\n%s" % (name, said, log))
        if os.path.exists(os.path.join(game, "version.ini")):
            fail("%s: version.ini was written" % name)
        answer_box(run, box)
        run.close_launcher()
        print("OK: %s: told before the login, nothing sent" % name)


def game_log(game):
    path = os.path.join(game, "Launcher", "Game.log")
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def scenario_missing_library(run):
    run.start_account_server()
    game = run.game_folder(client="missing_library.exe")
    run.start_launcher(game, "en", wine_errors=True)
    run.log_in("en")
    box = message_box(run, "the message that the game ended at once")
    run.shot("wine-missing-library")
    wine_line = "err:module:import_dll Library absent.dll (which is needed by"
    log = log_text(game)
    told = log[log.find("StartClient: the game ended at once"):]
    if not told.startswith("StartClient: the game ended at once (Wine status c0000135"):
        fail("the log does not tell the early end with Wine's status:\n" + log)
    if wine_line not in told:
        fail("the message does not show Wine's line:\n" + told)
    kept = game_log(game)
    if wine_line not in kept or "status c0000135" not in kept or "main reached" in kept:
        fail("the game log holds:\n" + kept)
    mode = os.stat(os.path.join(game, "Launcher", "Game.log")).st_mode & 0o777
    if mode != 0o600:
        fail("the game log has mode %o" % mode)
    answer_box(run, box, "Escape")  # "No": the log is not opened
    run.close_launcher()
    print("OK: a missing DLL: Wine's line in the game log and in the message")


def scenario_window_closed(run):
    run.start_account_server()
    game = run.game_folder(client="slow.exe")
    run.start_launcher(game, "en", wine_errors=True)
    window = run.desktop.window("Zelvix")
    run.log_in("en")
    wait_for(lambda: "slow client started" in game_log(game), 60, "the client to start")
    if not close_window(run.xvfb.display, window):
        fail("could not reach the X display to close the window")
    try:
        code = run.launcher.wait(timeout=15)
    except subprocess.TimeoutExpired:
        fail("the launcher did not end after its window was closed")
    run.launcher = None
    closed = time.time()
    if os.path.exists(os.path.join(game, "finished.txt")):
        fail("the client finished before the launcher was closed: nothing was shown")
    wait_for(lambda: os.path.exists(os.path.join(game, "finished.txt")), 30,
             "the client to finish after the launcher ended")
    wait_for(lambda: "slow client finished" in game_log(game), 10,
             "the client's last words in the game log")
    if os.path.getmtime(os.path.join(game, "finished.txt")) < closed:
        fail("finished.txt predates the launcher's end")
    print("OK: the launcher ended (%s) while the client ran; the client finished and its log "
          "holds all it wrote" % code)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--windows", required=True, help="folder of witness.exe and d3d8.dll")
    parser.add_argument("--state", required=True, help="folder of the prefix and locales")
    parser.add_argument("--shots", required=True)
    parser.add_argument("--scenario", required=True,
                        choices=["setup", "direct3d", "version-ini", "locale-missing",
                                 "locale-made", "locale-no-sources", "command-line",
                                 "start-checks", "missing-library", "window-closed"])
    args = parser.parse_args()
    for tool in ("wine", "wineserver", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            sys.exit(77)
    wine = Wine(os.path.abspath(args.state))
    if args.scenario == "setup":
        wine.setup()
        return
    if not os.path.exists(os.path.join(wine.prefix, "system.reg")):
        fail("no Wine prefix: run the setup scenario first")

    work = tempfile.mkdtemp(prefix="launcher-wine-")
    run = Run(args, wine, work)
    started = time.monotonic()
    try:
        {"direct3d": scenario_direct3d, "version-ini": scenario_version_ini,
         "locale-missing": scenario_locale_missing, "locale-made": scenario_locale_made,
         "locale-no-sources": scenario_locale_no_sources,
         "command-line": scenario_command_line, "start-checks": scenario_start_checks,
         "missing-library": scenario_missing_library,
         "window-closed": scenario_window_closed}[args.scenario](run)
    finally:
        run.stop()
    shutil.rmtree(work, ignore_errors=True)
    print("%s took %.1f s" % (args.scenario, time.monotonic() - started))


if __name__ == "__main__":
    main()
