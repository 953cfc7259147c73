#!/usr/bin/python3
"""The launcher as a blind or keyboard-only player meets it: the real launcher on a virtual X
server with a window manager, the accessibility bus, keys typed with xdotool and the accessible
tree and events read with pyatspi, as a screen reader reads them. Run inside a private session
bus:

    dbus-run-session -- a11y_e2e.py --bin build/bin --demo demo [--shots DIR]

Checks: no typed password character in any event of the bus, and password text stays hidden
when read; each option group's Tab stop is its checked option, however it was checked; Enter
and keypad Enter press the focused button; a language change is told (the box's value, the
window's title, an announcement); the window is a frame named by its title; names are the
words a sighted player reads, without shortcut marks, in English and Chinese; both gender
options carry the gender label; the greyed-out Direct3D options say why; the Tab order follows
the controls' positions; a field's focus is reported before its caret.
Exits non-zero with a message on the first failed check, 77 when the machine cannot run it."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launcher_e2e import Desktop, Xvfb, fail, stop_process, write_utf16_ini  # noqa: E402

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    print("SKIP: pyatspi (python3-pyatspi) is missing")
    sys.exit(77)

PASSWORD = "pw12"
# Everything a screen reader may hear: the event kinds the launcher's window sends.
EVENT_KINDS = ["object:text-changed", "object:text-caret-moved", "object:state-changed",
               "object:property-change", "object:text-selection-changed", "object:value-changed",
               "object:selection-changed", "object:children-changed", "object:announcement",
               "focus:", "window:"]


class Bus:
    """The accessibility bus seen from a screen reader's side: every event recorded."""

    def __init__(self):
        self.events = []
        for kind in EVENT_KINDS:
            pyatspi.Registry.registerEventListener(self._record, kind)

    def _record(self, event):
        try:
            role, name = event.source.getRoleName(), event.source.name
        except Exception:  # a source gone by the time it is read
            role = name = None
        data = event.any_data
        if not isinstance(data, (str, int, float)) and data is not None:
            try:
                data = ("object", data.getRoleName(), data.name)
            except Exception:
                data = repr(data)
        self.events.append((event.type, role, name, event.detail1, data, event.source))

    def pump(self, seconds):
        """Lets the events of the last seconds arrive."""
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.pending():
                context.iteration(False)
            time.sleep(0.01)

    def take(self, seconds=0.6):
        self.pump(seconds)
        events, self.events = self.events, []
        return events


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


class Display:
    """One virtual X server with a window manager for every launcher of the run (a second
    server after the first has gone leaves the accessibility bus launcher behind on the old
    one)."""

    def __init__(self):
        self.xvfb = Xvfb("2048x1536x24")
        self.desktop = Desktop(self.xvfb.display)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"],
                                   env=dict(os.environ, DISPLAY=self.xvfb.display),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A window mapped before the manager runs is never managed (and never shown).
        deadline = time.monotonic() + 15
        while "window id" not in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.desktop.env,
                capture_output=True, text=True).stdout:
            if time.monotonic() > deadline:
                fail("the window manager did not start")
            time.sleep(0.1)

    def stop(self):
        stop_process(self.wm)
        self.xvfb.stop()


class Launcher:
    """A game folder, the launcher in it on the display, its accessible application."""

    def __init__(self, args, work, bus, display, lang, user_ini=None, update_url=None,
                 scale=None, d3d_proxy=False, name="run"):
        self.args, self.bus = args, bus
        self.process = None
        try:
            self._start(work, display, lang, user_ini, update_url, scale, d3d_proxy, name)
        except BaseException:
            self.stop()
            raise

    def _start(self, work, display, lang, user_ini, update_url, scale, d3d_proxy, name):
        args, bus = self.args, self.bus
        self.folder = os.path.join(work, name, "game")
        shutil.copytree(args.demo, self.folder)
        for binary in ("launcher", "libkvlapi.so", "liblauncher_http.so"):
            shutil.copy2(os.path.join(args.bin, binary), self.folder)
        if d3d_proxy:
            open(os.path.join(self.folder, "d3d8.dll"), "wb").close()
            write_utf16_ini(os.path.join(self.folder, "enbconvertor.ini"),
                            "[PROXY]\nEnableProxyLibrary=0\n")
        write_utf16_ini(os.path.join(self.folder, "Launcher", "launcher.ini"),
                        "[Client]\nServerIP=127.0.0.1\nServerPort=9\n[EXE]\nClient=qorm.exe\n"
                        "Locale=2052\n[Update]\nEnabled=%d\nAppName=Zelvix\nURL=%s\n"
                        % (1 if update_url else 0, update_url or ""))
        home = os.path.join(work, name, "home")
        if user_ini:
            os.makedirs(os.path.join(home, ".config", "KVL"))
            write_utf16_ini(os.path.join(home, ".config", "KVL", "launcher-user.ini"), user_ini)
        os.makedirs(home, exist_ok=True)
        self.desktop = display.desktop
        env = dict(os.environ, DISPLAY=display.xvfb.display, HOME=home, LANG=lang, LC_ALL="",
                   QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        for unset in ("APPDATA", "XDG_CONFIG_HOME", "LC_MESSAGES", "QT_SCALE_FACTOR"):
            env.pop(unset, None)
        if scale:
            env["QT_SCALE_FACTOR"] = scale
        self.out = os.path.join(work, name, "launcher.out")
        with open(self.out, "w") as out:
            self.process = subprocess.Popen(["./launcher"], cwd=self.folder, env=env,
                                            stdout=out, stderr=subprocess.STDOUT)
        self.window = self.desktop.window(
            "Zelvix", on_timeout=lambda: "launcher output: " + open(self.out, errors="replace").read()[-2000:])
        self.desktop.focus(self.window)
        self.app = self._application()
        bus.take(1.0)

    def _application(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            self.bus.pump(0.2)
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name == "launcher":
                    for window in app:
                        if window is not None and window.name.startswith("Zelvix"):
                            return app
        fail("the launcher's window never appeared on the accessibility bus")

    def frame(self):
        return next(w for w in self.app if w is not None and w.name.startswith("Zelvix"))

    def find(self, role, name=None, index=0):
        found = [n for n in walk(self.frame())
                 if n.getRoleName() == role and (name is None or n.name == name)]
        if len(found) <= index:
            fail("no %s named %r; the tree:\n%s" % (role, name, self.tree()))
        return found[index]

    def tree(self):
        return "\n".join("%s %r" % (n.getRoleName(), n.name) for n in walk(self.frame()))

    def focused(self):
        for node in walk(self.frame()):
            if "focused" in states(node):
                return node
        return None

    def key(self, *keys):
        self.desktop.key(*keys)
        self.bus.pump(0.15)

    def shot(self, name):
        if self.args.shots:
            os.makedirs(self.args.shots, exist_ok=True)
            subprocess.run(["import", "-window", self.window,
                            os.path.join(self.args.shots, name + ".png")],
                           env=self.desktop.env, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def boxes(self):
        return self.desktop.run("search", "--onlyvisible", "--name", "^Launcher$").stdout.split()

    def stop(self):
        stop_process(self.process)
        self.process = None


def expect(condition, message):
    if not condition:
        fail(message)


def focus_on(launcher, node, what):
    if node.getRoleName() == "combo box":
        # Qt's combo box offers no focus action: Shift+Tab to it from the button row, as a
        # player coming back from the buttons does (no option of a group touched on the way).
        launcher.find("push button", "Register").queryComponent().grabFocus()
        launcher.bus.pump(0.2)
        for _ in range(4):
            if "focused" in states(node):
                break
            launcher.key("shift+Tab")
    else:
        node.queryComponent().grabFocus()
    launcher.bus.pump(0.3)
    expect("focused" in states(node), "%s did not take the focus" % what)


# --- the checks --------------------------------------------------------------------------

def check_frame_and_names(launcher, words):
    """The window is a frame named by its title; names carry no shortcut marks and are the
    words the player reads; both gender options and the greyed-out Direct3D options are
    described."""
    frame = launcher.frame()
    expect(frame.getRoleName() == "frame", "the window's role is %r, not frame" % frame.getRoleName())
    title = launcher.desktop.run("getwindowname", launcher.window).stdout.strip()
    expect(frame.name == title, "the frame is named %r, the window's title is %r" % (frame.name, title))
    # A reader speaks a title change of the active frame only.
    expect("active" in states(frame), "the frame is not active: %s" % sorted(states(frame)))
    for role, name in words["names"]:
        launcher.find(role, name)
    # The game version, filled in after the language: read as shown.
    version = open(os.path.join(launcher.folder, "version.txt")).read().strip()
    launcher.find("label", version)
    for node in walk(frame):
        if node.getRoleName() in ("push button", "radio button", "label", "text", "panel",
                                  "password text"):
            expect("&" not in node.name, "%s %r keeps a shortcut mark" % (node.getRoleName(), node.name))
    for option in (launcher.find("radio button", words["male"]),
                   launcher.find("radio button", words["female"])):
        expect(option.description == words["gender"],
               "%r is described as %r, not by the gender label %r"
               % (option.name, option.description, words["gender"]))
    for name in ("Direct3D 8", "Direct3D 9"):
        option = launcher.find("radio button", name)
        expect("sensitive" not in states(option), name + " is not greyed out without the proxy")
        expect(option.description == words["d3d_unavailable"],
               "greyed-out %s is described as %r" % (name, option.description))


def type_into_password(launcher, field, what):
    """Types the password and deletes one character; every event of the bus is checked."""
    focus_on(launcher, field, what)
    launcher.bus.take(0.3)
    launcher.desktop.type(PASSWORD)
    launcher.key("BackSpace")
    events = launcher.bus.take(0.8)
    inserts = [e for e in events if e[0] == "object:text-changed:insert" and e[1] == "password text"]
    expect(len(inserts) == len(PASSWORD),
           "%s: %d insert events for %d typed characters" % (what, len(inserts), len(PASSWORD)))
    for event in events:
        data = event[4]
        texts = [data] if isinstance(data, str) else [x for x in data if isinstance(x, str)] \
            if isinstance(data, tuple) else []
        for text in texts:
            if event[1] == "password text" and event[0].startswith("object:text-changed"):
                expect(set(text) <= {"*"}, "%s: %s carried %r" % (what, event[0], text))
            expect(PASSWORD[:2] not in text and PASSWORD[1:3] not in text and PASSWORD[-2:] not in text,
                   "%s: %s of %s carried %r" % (what, event[0], event[1], text))
    text = field.queryText()
    expect(text.characterCount == len(PASSWORD) - 1, "%s: %d characters" % (what, text.characterCount))
    for read in (text.getText(0, -1),
                 *(text.getTextAtOffset(i, pyatspi.TEXT_BOUNDARY_CHAR)[0] for i in range(3)),
                 text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_WORD_START)[0],
                 text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)[0]):
        expect(not set(read) & set(PASSWORD), "%s: reading the text gave %r" % (what, read))


def check_passwords(launcher):
    type_into_password(launcher, launcher.find("password text", "Password:"), "the password")
    launcher.key("alt+r")  # the registration panel
    type_into_password(launcher, launcher.find("password text", "Password:", 1),
                       "the new password")
    type_into_password(launcher, launcher.find("password text", "Confirm password:"),
                       "the password again")


def check_tab_stops(launcher):
    """Shift+Tab from the language box enters the network group at its checked option; the
    arrow moves the check; the new checked option is the stop from either side. The gender
    group likewise."""
    combo = launcher.find("combo box")
    ipv4, ipv6 = launcher.find("radio button", "IPv4"), launcher.find("radio button", "IPv6")
    focus_on(launcher, combo, "the language box")
    launcher.key("shift+Tab")
    expect("focused" in states(ipv4) and "checked" in states(ipv4),
           "Shift+Tab from the language box reached %r, not the checked IPv4" % launcher.focused().name)
    launcher.key("Right")
    expect("checked" in states(ipv6) and "focused" in states(ipv6), "Right did not check IPv6")
    launcher.key("Tab")
    expect("focused" in states(combo), "Tab from IPv6 did not leave the group")
    launcher.key("shift+Tab")
    expect("focused" in states(ipv6), "the Tab stop did not follow the check to IPv6")
    launcher.key("shift+Tab")
    expect(launcher.focused().getRoleName() == "password text",
           "Shift+Tab from IPv6 stopped at %r inside the group" % launcher.focused().name)
    launcher.key("Tab")
    expect("focused" in states(ipv6), "Tab into the group did not reach the checked IPv6")
    launcher.key("Left")  # back to IPv4 for the runs after this one
    expect("checked" in states(ipv4), "Left did not check IPv4 again")

    if "showing" not in states(launcher.find("panel", "New account")):
        launcher.key("alt+r")
    male, female = launcher.find("radio button", "Male"), launcher.find("radio button", "Female")
    focus_on(launcher, launcher.find("password text", "Confirm password:"), "the password again")
    launcher.key("Tab")
    expect("focused" in states(male), "Tab reached %r, not the checked Male" % launcher.focused().name)
    launcher.key("Right")
    expect("checked" in states(female) and "focused" in states(female), "Right did not check Female")
    launcher.key("Tab")
    launcher.key("shift+Tab")
    expect("focused" in states(female), "the gender Tab stop did not follow the check to Female")
    launcher.key("shift+Tab")
    expect(launcher.focused().name == "Confirm password:",
           "Shift+Tab from Female stopped at %r inside the group" % launcher.focused().name)


def check_enter_on_buttons(launcher):
    """Enter and keypad Enter press the focused button: each opens its message box (or, for
    Register, the panel)."""
    panel = launcher.find("panel", "New account")
    register = launcher.find("push button", "Register")
    focus_on(launcher, register, "Register")
    shown = "showing" in states(panel)
    launcher.key("Return")
    expect(("showing" in states(panel)) != shown, "Enter on Register did not toggle the panel")
    focus_on(launcher, register, "Register")  # opening the panel moves the focus into it
    launcher.key("KP_Enter")
    expect(("showing" in states(panel)) == shown, "keypad Enter on Register did not toggle it back")
    if not shown:
        focus_on(launcher, register, "Register")
        launcher.key("Return")  # the panel open again for Submit
    for name, key in (("Start Game", "Return"), ("Submit", "KP_Enter"),
                      ("Check for Updates", "Return")):
        button = launcher.find("push button", name)
        focus_on(launcher, button, name)
        launcher.key(key)
        deadline = time.monotonic() + 15
        while not launcher.boxes() and time.monotonic() < deadline:
            launcher.bus.pump(0.1)
        expect(launcher.boxes(), "%s on %s opened no message box" % (key, name))
        launcher.desktop.focus(launcher.boxes()[0])
        launcher.key("Return")
        deadline = time.monotonic() + 10
        while launcher.boxes() and time.monotonic() < deadline:
            launcher.bus.pump(0.1)
        launcher.desktop.focus(launcher.window)
        launcher.bus.pump(0.3)


def check_language_change(launcher):
    """Down on the closed language box applies the next language at once and tells the reader:
    the box's value, the frame's new title, and an announcement naming both."""
    combo = launcher.find("combo box")
    focus_on(launcher, combo, "the language box")
    before = launcher.frame().name
    launcher.bus.take(0.3)
    launcher.key("Down")
    events = launcher.bus.take(1.5)
    frame = launcher.frame()
    expect(frame.name != before, "the title stayed %r" % before)
    expect(combo.name != "English (United States)", "the box still shows English")
    kinds = {(e[0], e[1]) for e in events}
    expect(("object:property-change:accessible-name", "frame") in kinds,
           "no name change of the frame: %s" % sorted(kinds))
    expect(("object:property-change:accessible-name", "combo box") in kinds,
           "no name change of the language box: %s" % sorted(kinds))
    told = [e for e in events if e[0] == "object:state-changed:showing" and e[1] == "notification"
            and e[3] == 1]
    expect(told, "no announcement shown: %s" % sorted(kinds))
    sentence = told[-1][2]
    expect(combo.name in sentence and frame.name in sentence,
           "the announcement %r names neither %r nor %r" % (sentence, combo.name, frame.name))
    expect("focused" in states(combo), "the language box lost the focus")
    launcher.key("Up")  # back to English
    launcher.bus.take(0.8)


def reading_order(launcher):
    """Tabs through every stop from the first field; each next stop lies to the right on the
    same row or below, within its group; groups follow each other to the right or below."""
    focus_on(launcher, launcher.find("text", "Server address:"), "the server field")
    stops = []
    for _ in range(40):
        node = launcher.focused()
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        parent = node.parent
        if parent.getRoleName() == "combo box":
            node, parent = parent, parent.parent
        key = (node.getRoleName(), node.name)
        if stops and key == stops[0][0]:
            break
        stops.append((key, (box.x, box.y, box.width, box.height), (parent.getRoleName(), parent.name)))
        launcher.key("Tab")
    names = [s[0][1] for s in stops]
    expected_buttons = ["Check for Updates", "Register", "Start Game"]
    expect([n for n in names if n in expected_buttons] == expected_buttons,
           "the button row is tabbed %s" % [n for n in names if n in expected_buttons])
    groups, order = {}, []
    for key, box, group in stops:
        if group not in groups:
            groups[group] = []
            order.append(group)
        groups[group].append((key, box))
    for group, members in groups.items():
        for (a, (ax, ay, aw, ah)), (b, (bx, by, bw, bh)) in zip(members, members[1:]):
            same_row = abs((ay + ah / 2) - (by + bh / 2)) < max(ah, bh) / 2
            expect((same_row and bx > ax) or by >= ay + ah / 2,
                   "in %s, %s comes after %s but lies before it" % (group, b, a))

    def bounds(members):
        xs = [b[0] for _, b in members] + [b[0] + b[2] for _, b in members]
        ys = [b[1] for _, b in members] + [b[1] + b[3] for _, b in members]
        return min(xs), min(ys), max(xs), max(ys)
    for first, second in zip(order, order[1:]):
        (ax0, ay0, ax1, ay1), (bx0, by0, bx1, by1) = bounds(groups[first]), bounds(groups[second])
        expect(bx0 >= ax1 - 2 or by0 >= ay1 - 2 or (by0 >= ay0 and bx0 >= ax0),
               "the group %s is tabbed after %s but lies before it" % (second, first))
    return names


def check_focus_before_caret(launcher):
    """Tab into each registration field: its focus is reported before its caret, so that a
    reader announces the first visit."""
    if "showing" not in states(launcher.find("panel", "New account")):
        launcher.key("alt+r")
    fields = [n for n in walk(launcher.find("panel", "New account"))
              if n.getRoleName() in ("text", "password text")]
    focus_on(launcher, fields[0], fields[0].name)
    launcher.bus.take(0.3)
    seen = 0
    for _ in range(len(fields) + 2):
        launcher.key("Tab")
        node = launcher.focused()
        events = [e[0] for e in launcher.bus.take(0.4) if e[5] == node]
        if "object:text-caret-moved" in events:
            seen += 1
            expect("object:state-changed:focused" in events and
                   events.index("object:state-changed:focused")
                   < events.index("object:text-caret-moved"),
                   "%s: the caret was reported before the focus: %s" % (node.name, events))
    expect(seen, "no field reported a caret on entry")


ENGLISH = {
    "names": [("push button", "Start Game"), ("push button", "Register"),
              ("push button", "Submit"), ("panel", "Sign in"), ("text", "Account ID:"),
              ("password text", "Password:")],
    "male": "Male", "female": "Female", "gender": "Character gender",
    "d3d_unavailable": None,  # read from the shipped file below
}
CHINESE = {
    "names": [("push button", "启动游戏"), ("push button", "注册账号"), ("push button", "提交注册"),
              ("text", "用户名:"), ("password text", "密码:")],
    "male": "男", "female": "女", "gender": "角色性别",
    "d3d_unavailable": None,
}


def shipped_text(demo, section, key):
    text = open(os.path.join(demo, "Launcher", "launcher-lang.ini"), "rb").read().decode("utf-16")
    current = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            current = line[1:-1].upper()
        elif current == section and line.upper().startswith(key + "="):
            return line.split("=", 1)[1].strip()
    fail("the shipped file has no %s in [%s]" % (key, section))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--shots", help="folder for the focus-ring and 2x screenshots")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "openbox"):
        if shutil.which(tool) is None:
            print("SKIP: %s is missing" % tool)
            sys.exit(77)
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        fail("run me inside dbus-run-session: the accessibility bus needs a session bus")
    ENGLISH["d3d_unavailable"] = shipped_text(args.demo, "0409", "10060001")
    CHINESE["d3d_unavailable"] = shipped_text(args.demo, "0804", "10060001")

    bus = Bus()
    work = tempfile.mkdtemp(prefix="launcher-a11y-")
    started = time.monotonic()
    launcher = None
    display = Display()
    try:
        # A server port nobody listens on and an update address that refuses: every button
        # ends in a message box.
        launcher = Launcher(args, work, bus, display, "en_US.UTF-8", update_url="http://127.0.0.1:9/",
                            name="english")
        check_frame_and_names(launcher, ENGLISH)
        check_passwords(launcher)
        check_tab_stops(launcher)
        check_focus_before_caret(launcher)
        names = reading_order(launcher)
        check_enter_on_buttons(launcher)
        check_language_change(launcher)
        focus_on(launcher, launcher.find("radio button", "IPv4"), "IPv4")
        launcher.shot("a11y-focus-ring-radio")
        focus_on(launcher, launcher.find("push button", "Register"), "Register")
        launcher.shot("a11y-focus-ring-button")
        launcher.stop()

        # Chinese, with IPv6 and Female checked by the settings and the code: the stops follow.
        print("english checks passed: %.1f s" % (time.monotonic() - started))
        launcher = Launcher(args, work, bus, display, "zh_CN.UTF-8", name="chinese",
                            user_ini="[Client]\nID=\nPwd=\nIPv6=1\n")
        check_frame_and_names(launcher, CHINESE)
        ipv6 = launcher.find("radio button", "IPv6")
        focus_on(launcher, launcher.find("password text", "密码:"), "the password")
        launcher.key("Tab")
        expect("focused" in states(ipv6), "with IPv6 from the settings, Tab reached %r"
               % launcher.focused().name)
        launcher.stop()

        for lang, name in (("en_US.UTF-8", "en"), ("zh_CN.UTF-8", "zh")):
            launcher = Launcher(args, work, bus, display, lang, scale="2", name="x2-" + name)
            launcher.key("alt+r")
            launcher.bus.pump(0.5)
            launcher.shot("a11y-scale2-" + name)
            launcher.stop()
        launcher = None
        print("OK: %d Tab stops in reading order (%s); no password character on the bus; "
              "%.1f s" % (len(names), ", ".join(names), time.monotonic() - started))
    finally:
        if launcher:
            launcher.stop()
        display.stop()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
