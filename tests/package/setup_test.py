#!/usr/bin/env python3
"""zelvix-launcher-setup and zelvix-launcher-start as they lie in packaging/, run from a scratch
copy of the packaged layout (ROOT/usr/bin and ROOT/usr/lib/zelvix-launcher) whose launcher is a
small shell program that notes where and at what scale it was started. No build is needed. The
menu entries are started the way a desktop does, through GLib (`gio launch`), which also hides an
entry whose TryExec program is gone. The starter's desktop dialogs and notifications are stubs on
PATH that note what they were asked to show.

  setup_test.py --packaging DIR --demo DIR [unittest options]
Exit 77 (skipped) when desktop-file-validate or gio is missing.
"""
import argparse
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

PACKAGING = DEMO = None
PROGRAM_FILES = ("launcher", "libkvlapi.so", "liblauncher_http.so")
RECORD = "zelvix-launcher-setup.sha256"
NOTIFIERS = ("zenity", "kdialog", "notify-send", "xmessage")
# What the starter calls besides its notifiers, for a PATH that holds nothing else.
STARTER_TOOLS = ("readlink", "dirname", "cmp", "mktemp", "cp", "chmod", "mv", "rm", "sha256sum",
                 "cat", "pwd")
STAND_IN_LAUNCHER = b'#!/bin/sh\n{ pwd; echo "${QT_SCALE_FACTOR:-unset}"; } > started\n'


def snapshot(path):
    """Every entry below PATH: a link's target, a folder, or a file's bytes and mode."""
    out = {}
    for base, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(base, name)
            rel = os.path.relpath(full, path)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                out[rel] = ("link", os.readlink(full))
            elif stat.S_ISDIR(st.st_mode):
                out[rel] = ("dir", stat.S_IMODE(st.st_mode))
            else:
                with open(full, "rb") as f:
                    out[rel] = ("file", f.read(), stat.S_IMODE(st.st_mode))
    return out


def read_desktop(path):
    """Keys of a desktop entry in order, as (key, raw value) pairs."""
    pairs = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if "=" in line and not line.startswith(("[", "#")):
                pairs.append(tuple(line.split("=", 1)))
    return pairs


class Scratch(unittest.TestCase):
    """A packaged layout, a home with an applications folder and a copy of demo/ per test."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="setup-test-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.root = os.path.join(self.dir, "root")
        self.libdir = os.path.join(self.root, "usr/lib/zelvix-launcher")
        os.makedirs(self.libdir)
        os.makedirs(os.path.join(self.root, "usr/bin"))
        self.setup_cmd = os.path.join(self.root, "usr/bin/zelvix-launcher-setup")
        self.starter = os.path.join(self.libdir, "zelvix-launcher-start")
        shutil.copy(os.path.join(PACKAGING, "zelvix-launcher-setup"), self.setup_cmd)
        shutil.copy(os.path.join(PACKAGING, "zelvix-launcher-start"), self.starter)
        self.package_version(1)
        self.home = os.path.join(self.dir, "home")
        self.apps = os.path.join(self.home, ".local/share/applications")
        os.makedirs(self.home)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY")}
        self.env["HOME"] = self.home

    def package_version(self, n):
        """Makes the packaged files those of version N."""
        for name in PROGRAM_FILES:
            data = STAND_IN_LAUNCHER + b"# v%d\n" % n if name == "launcher" else b"%s v%d\n" % (
                name.encode(), n)
            path = os.path.join(self.libdir, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o755 if name == "launcher" else 0o644)

    def game(self, name="game"):
        path = os.path.join(self.dir, name)
        shutil.copytree(DEMO, path, symlinks=True)
        for base, dirs, _ in os.walk(path):
            for d in dirs:
                os.chmod(os.path.join(base, d), 0o755)
        os.chmod(path, 0o755)
        return path

    def setup(self, *args, env=None):
        return subprocess.run([self.setup_cmd, *args], capture_output=True, text=True,
                              env=env or self.env)

    def entries(self):
        if not os.path.isdir(self.apps):
            return []
        return sorted(os.path.join(self.apps, n) for n in os.listdir(self.apps))

    def entry_of(self, folder):
        digest = hashlib.sha256(os.path.realpath(folder).encode()).hexdigest()[:16]
        return os.path.join(self.apps, f"zelvix-launcher-{digest}.desktop")

    def set_up(self, folder, *args):
        r = self.setup(folder, *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        entry = self.entry_of(folder)
        self.assertTrue(os.path.isfile(entry), self.entries())
        return entry

    def assert_valid(self, entry):
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout.strip()), (0, ""), r.stdout + r.stderr)

    def launch(self, entry, folder):
        """Starts ENTRY as the desktop does; the stand-in launcher's note, or None."""
        started = os.path.join(folder, "started")
        if os.path.exists(started):
            os.remove(started)
        r = subprocess.run(["gio", "launch", entry], capture_output=True, text=True, env=self.env)
        if r.returncode != 0:
            return None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(started):
                with open(started) as f:
                    text = f.read()
                if text.endswith("\n") and text.count("\n") == 2:
                    return text.split("\n")[:2]
            time.sleep(0.02)
        self.fail(f"{entry} started but the launcher never ran")


class MenuEntryTest(Scratch):
    def test_entry_starts_the_starter_and_leaves_the_menu_with_the_package(self):
        # Blanks at both ends, quotes, "$", "%", "`", a backslash-free non-ASCII name.
        folder = self.game(" Zelvix \"Q\" $HOME 100% `x` 'ü' ")
        entry = self.set_up(folder)
        self.assert_valid(entry)
        keys = dict(read_desktop(entry))
        self.assertEqual(keys["TryExec"], self.starter)
        self.assertIn("X-Zelvix-Game-Folder", keys)
        self.assertEqual(self.launch(entry, folder), [folder, "unset"])
        os.remove(self.starter)
        self.assertIsNone(self.launch(entry, folder), "the entry stays without its starter")

    def test_icon_name_that_a_menu_entry_would_read_gets_the_generic_icon(self):
        cases = [
            ("line break injecting an Exec", "a\nExec=touch INJECTED\nX-A=.ico"),
            ("carriage return", "a\rExec=touch INJECTED.ico"),
            ("tab", "a\tb.ico"),
            ("escape character", "a\x1b[2Jb.ico"),
            ("C1 next line", "a\u0085Exec=touch INJECTED.ico"),
            ("backslash escape", "a\\nExec=touch INJECTED.ico"),
            ("no UTF-8 text", b"a\xffb.ico"),
        ]
        for label, name in cases:
            with self.subTest(label):
                folder = self.game(label.replace(" ", "-"))
                os.remove(os.path.join(folder, "Launcher/launcher.ico"))
                os.remove(os.path.join(folder, "Launcher/logo.png"))
                raw = name if isinstance(name, bytes) else name.encode()
                with open(os.path.join(folder.encode(), b"Launcher", raw), "wb") as f:
                    f.write(b"\0\0\1\0")
                entry = self.set_up(folder)
                self.assert_valid(entry)
                pairs = read_desktop(entry)
                self.assertEqual([k for k, _ in pairs].count("Exec"), 1, pairs)
                self.assertEqual(dict(pairs)["Icon"], "applications-games")
                self.assertEqual(self.launch(entry, folder), [folder, "unset"])
                self.assertFalse(os.path.exists(os.path.join(folder, "INJECTED")))
                self.assertFalse(os.path.exists(os.path.join(self.home, "INJECTED")))
        with self.subTest("a plain name with blanks and non-ASCII text is the entry's icon"):
            folder = self.game("plain-icon")
            os.remove(os.path.join(folder, "Launcher/launcher.ico"))
            icon = os.path.join(folder, "Launcher", "Spiel Symbol ü.png")
            shutil.copy(os.path.join(DEMO, "Launcher/logo.png"), icon)
            entry = self.set_up(folder)
            self.assert_valid(entry)
            self.assertEqual(dict(read_desktop(entry))["Icon"], icon)

    def test_folder_name_a_menu_entry_cannot_hold_is_refused(self):
        cases = [("line break", "a\nExec=touch INJECTED", "control character"),
                 ("escape character", "a\x1bb", "control character"),
                 ("C1 next line", "a\u0085b", "control character"),
                 ("backslash", "a\\b", "folder separator"),
                 ("no UTF-8 text", b"a\xffb", "not UTF-8")]
        for label, name, said in cases:
            with self.subTest(label):
                raw = name if isinstance(name, bytes) else name.encode()
                folder = os.path.join(self.dir.encode(), raw)
                shutil.copytree(DEMO.encode(), folder)
                before = snapshot(folder)
                r = subprocess.run([self.setup_cmd, folder], capture_output=True, env=self.env)
                stderr = r.stderr.decode()  # names are shown as text, never as raw bytes
                self.assertEqual(r.returncode, 1, stderr)
                self.assertIn(said, stderr)
                self.assertEqual(snapshot(folder), before)
                self.assertEqual(self.entries(), [])

    def test_scale_accepted(self):
        cases = [(["--scale", "1"], "1"), (["--scale", "1.5"], "1.5"), (["--scale", "2.50"], "2.5"),
                 (["--scale", "1.25"], "1.25"), (["--scale", "4"], "4"), (["--scale", "4.00"], "4"),
                 (["--scale=3"], "3"), (["--scale", "01.75"], "1.75")]
        folder = self.game()
        for args, written in cases:
            with self.subTest(args=args):
                entry = self.set_up(folder, *args)
                self.assert_valid(entry)
                exec_line = dict(read_desktop(entry))["Exec"]
                self.assertTrue(exec_line.startswith(f"env QT_SCALE_FACTOR={written} \""),
                                exec_line)
                self.assertEqual(self.launch(entry, folder), [folder, written])
        with self.subTest("set up again without --scale: the window's own size"):
            entry = self.set_up(folder)
            self.assertEqual(self.launch(entry, folder), [folder, "unset"])

    def test_scale_refused(self):
        cases = ["0.5", "0.99", "4.01", "5", "400", "1,5", "abc", "", "2.", ".5", "1.255", "-1",
                 "1e0", "0x2", " 2", "2 ", "NaN", "1.5\nExec=touch INJECTED"]
        folder = self.game()
        before = snapshot(folder)
        for value in cases:
            with self.subTest(value=value):
                r = self.setup(folder, "--scale", value)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("--scale takes a number from 1 to 4", r.stderr)
                self.assertEqual(snapshot(folder), before)
                self.assertEqual(self.entries(), [])
        with self.subTest("a comma is named"):
            self.assertIn("a point, not a comma", self.setup(folder, "--scale", "1,5").stderr)
        with self.subTest("no value"):
            r = self.setup(folder, "--scale")
            self.assertEqual((r.returncode, self.entries()), (2, []), r.stderr)
        with self.subTest("with --remove"):
            r = self.setup(folder, "--scale", "2", "--remove")
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("do not go together", r.stderr)


class WritableFolderTest(Scratch):
    def other_group(self):
        me = os.getuid()
        import grp
        import pwd
        name = pwd.getpwuid(me).pw_name
        for gid in ([g.gr_gid for g in grp.getgrall()] if me == 0 else os.getgroups()):
            if grp.getgrgid(gid).gr_name != name:
                return gid
        return None

    def test_folder_others_can_write_is_set_up_with_a_warning(self):
        # (label, relative path -> mode, group of the folder: None or "other", warned paths)
        cases = [
            ("game folder writable by all", {"": 0o777}, None, [""]),
            ("Launcher writable by all", {"Launcher": 0o757}, None, ["Launcher"]),
            ("launcher.ini writable by all", {"Launcher/launcher.ini": 0o666}, None,
             ["Launcher/launcher.ini"]),
            ("both folders", {"": 0o757, "Launcher": 0o777}, None, ["", "Launcher"]),
            ("group of others may write", {"": 0o775}, "other", [""]),
            ("sticky folder of one's own", {"": 0o1777}, None, []),
            ("owner's private group may write", {"": 0o775, "Launcher": 0o775}, None, []),
            ("owner only", {}, None, []),
        ]
        for label, modes, group, warned in cases:
            with self.subTest(label):
                folder = self.game(label.replace(" ", "-"))
                if group == "other":
                    gid = self.other_group()
                    if gid is None:
                        self.skipTest("no group other than the user's own to give the folder")
                    os.chown(folder, -1, gid)
                elif modes:
                    import pwd
                    import grp
                    own = pwd.getpwuid(os.getuid()).pw_name
                    try:
                        gid = grp.getgrnam(own).gr_gid
                    except KeyError:
                        self.skipTest("the user has no private group")
                    for rel in modes:
                        os.chown(os.path.join(folder, rel), -1, gid)
                for rel, mode in modes.items():
                    os.chmod(os.path.join(folder, rel), mode)
                r = self.setup(folder)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(os.path.isfile(self.entry_of(folder)))
                if warned:
                    self.assertIn("warning: other users can change", r.stderr)
                    fix = r.stderr.split("Fix: chmod go-w", 1)[1].split(" (or,")[0]
                    named = [os.path.join(folder, rel) if rel else folder for rel in warned]
                    self.assertEqual(sorted(fix.split()), sorted(n.replace(" ", "\\ ") for n in named))
                else:
                    self.assertNotIn("warning", r.stderr)


class RemoveTest(Scratch):
    def test_folder_never_set_up_keeps_everything(self):
        with open(os.path.join(self.libdir, "launcher"), "rb") as f:
            packaged_launcher = f.read()
        cases = [
            ("player's own launcher and libkvlapi.so",
             {"launcher": b"#!/bin/sh\necho mine\n", "libkvlapi.so": b"my own build"}, False),
            ("a launcher identical to the packaged one", {"launcher": packaged_launcher}, False),
            ("an entry of that name naming another folder", {"launcher": b"mine"}, True),
        ]
        for label, files, foreign_entry in cases:
            with self.subTest(label):
                folder = self.game(label.replace(" ", "-"))
                for name, data in files.items():
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(data)
                entry = self.entry_of(folder)
                if foreign_entry:
                    os.makedirs(self.apps, exist_ok=True)
                    with open(entry, "w") as f:
                        f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=true\n"
                                "X-Zelvix-Game-Folder=/elsewhere\n")
                before, menu = snapshot(folder), snapshot(self.home)
                r = self.setup(folder, "--remove")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("nothing removed", r.stdout)
                self.assertNotIn("removed from", r.stdout)
                self.assertEqual(snapshot(folder), before)
                self.assertEqual(snapshot(self.home), menu)

    def test_set_up_folder_loses_only_the_setups_own_files(self):
        pristine = snapshot(self.game("pristine"))
        cases = [
            # (label, what happens between set-up and removal, files left with their contents)
            ("unchanged", lambda folder: None, {}),
            ("the player changed libkvlapi.so", lambda folder: self.append(folder, "libkvlapi.so"),
             {"libkvlapi.so": ("file", b"libkvlapi.so v1\nmine\n", 0o644)}),
            ("launcher replaced by a link", lambda folder: self.relink(folder, "launcher"),
             {"launcher": ("link", "/bin/true")}),
            ("package updated twice, started in between", self.updated, {}),
            ("record deleted: copies equal to the package still go", lambda folder: os.remove(
                os.path.join(folder, RECORD)), {}),
        ]
        for label, change, left in cases:
            with self.subTest(label):
                self.package_version(1)
                folder = self.game(label.replace(" ", "-").replace(":", ""))
                entry = self.set_up(folder)
                change(folder)
                r = self.setup(folder, "--remove")
                self.assertEqual(r.returncode, 0, r.stderr)
                expected = dict(pristine)
                expected.update(left)
                self.assertEqual(snapshot(folder), expected)
                self.assertFalse(os.path.exists(entry))
                for name in left:
                    self.assertIn(f"left in place: {name}", r.stdout)
                self.assertEqual(r.stdout.count("left in place"), len(left), r.stdout)

    def append(self, folder, name):
        with open(os.path.join(folder, name), "ab") as f:
            f.write(b"mine\n")

    def relink(self, folder, name):
        os.remove(os.path.join(folder, name))
        os.symlink("/bin/true", os.path.join(folder, name))

    def updated(self, folder):
        """Version 2 copied in by a start, then version 3 installed but not started yet: the
        folder's copies are known only by the record the starter wrote."""
        self.package_version(2)
        r = subprocess.run([self.starter, "--copy-only", folder], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.package_version(3)

    def test_entry_of_a_folder_that_is_gone_is_removed(self):
        folder = self.game()
        entry = self.set_up(folder)
        shutil.rmtree(folder)
        r = self.setup(folder, "--remove")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(entry))

    def test_setup_refuses_to_overwrite_the_players_own_files(self):
        for name in PROGRAM_FILES:
            with self.subTest(name):
                folder = self.game(name)
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(b"the player's own")
                before = snapshot(folder)
                r = self.setup(folder)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(f"{name} is a file of its own", r.stderr)
                self.assertIn("move it out", r.stderr)
                self.assertEqual(snapshot(folder), before)
                self.assertFalse(os.path.exists(self.entry_of(folder)))


class StarterTest(Scratch):
    def setUp(self):
        super().setUp()
        self.tools = os.path.join(self.dir, "tools")
        os.makedirs(self.tools)
        for tool in STARTER_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.tools, tool))
        self.shown = os.path.join(self.dir, "shown")

    def stubs(self, exits):
        """A PATH with the starter's tools and notifier stubs that exit as EXITS says; each
        stub appends its name, arguments and standard input to self.shown."""
        stub_dir = tempfile.mkdtemp(dir=self.dir)
        for name, code in exits.items():
            path = os.path.join(stub_dir, name)
            with open(path, "w") as f:
                f.write(f"#!/bin/sh\n{{ echo '>>> {name}'; printf '%s\\n' \"$@\";"
                        f" [ {name} != xmessage ] || cat; }} >> '{self.shown}'\nexit {code}\n")
            os.chmod(path, 0o755)
        return stub_dir + os.pathsep + self.tools

    def start(self, folder, exits=None, copy_only=False, path=None):
        if os.path.exists(self.shown):
            os.remove(self.shown)
        env = dict(self.env, PATH=path or self.stubs({"xmessage": 0} if exits is None else exits))
        args = [self.starter] + (["--copy-only"] if copy_only else []) + [folder]
        r = subprocess.run(args, capture_output=True, text=True, env=env, timeout=30)
        shown = ""
        if os.path.exists(self.shown):
            with open(self.shown) as f:
                shown = f.read()
        return r, shown

    def test_planted_link_or_folder_is_refused_and_nothing_is_written_outside(self):
        cases = [
            ("libkvlapi.so links to a folder outside", "libkvlapi.so", "dirlink"),
            ("libkvlapi.so links to a folder outside, relatively", "libkvlapi.so", "reldirlink"),
            ("launcher links to a file outside", "launcher", "filelink"),
            ("liblauncher_http.so is a folder", "liblauncher_http.so", "dir"),
        ]
        for label, name, kind in cases:
            with self.subTest(label):
                outside = os.path.join(self.dir, "outside-" + kind)
                os.makedirs(outside)
                with open(os.path.join(outside, "keep"), "wb") as f:
                    f.write(b"outside")
                folder = self.game(kind)
                self.set_up(folder)
                self.package_version(2)  # a start would copy every file in again
                target = os.path.join(folder, name)
                os.remove(target)
                if kind == "dirlink":
                    os.symlink(outside, target)
                elif kind == "reldirlink":
                    os.symlink(os.path.relpath(outside, folder), target)
                elif kind == "filelink":
                    os.symlink(os.path.join(outside, "keep"), target)
                else:
                    os.makedirs(os.path.join(target, "inside"))
                before_outside, before_folder = snapshot(outside), snapshot(folder)
                r, shown = self.start(folder)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(snapshot(outside), before_outside)
                self.assertEqual(snapshot(folder), before_folder)
                self.assertIn(f"{target} is a link or a folder", shown)
                self.assertIn("Move it out of the game folder", shown)
                self.assertIn(f"{target} is a link or a folder", r.stderr)
                self.package_version(1)

    def test_failure_reaches_the_player_through_the_first_tool_that_shows_it(self):
        # (stubs present with their exit status, tools called in order)
        cases = [
            ({"zenity": 0, "kdialog": 0, "notify-send": 0, "xmessage": 0}, ["zenity"]),
            ({"zenity": 1, "kdialog": 0}, ["zenity"]),  # the dialog closed by its window
            ({"zenity": 255, "kdialog": 0, "xmessage": 0}, ["zenity", "kdialog"]),
            ({"kdialog": 1, "notify-send": 0, "xmessage": 0}, ["kdialog", "notify-send"]),
            ({"notify-send": 1, "xmessage": 0}, ["notify-send", "xmessage"]),
            ({"xmessage": 0}, ["xmessage"]),
            ({"zenity": 255, "kdialog": 1, "notify-send": 1, "xmessage": 1},
             ["zenity", "kdialog", "notify-send", "xmessage"]),
            ({}, []),
        ]
        folder = self.game()
        os.remove(os.path.join(folder, "Launcher/launcher.ini"))  # the folder was moved away
        for exits, called in cases:
            with self.subTest(exits=exits):
                r, shown = self.start(folder, exits)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("Launcher/launcher.ini is missing", r.stderr)
                self.assertEqual([line[4:] for line in shown.splitlines() if line.startswith(">>> ")],
                                 called, shown)
                if called:
                    last = shown.rsplit(">>> ", 1)[1]
                    self.assertIn("could not start", last)
                    self.assertIn("Launcher/launcher.ini is missing", last)
                    self.assertIn("zelvix-launcher-setup", last)  # the fix
                self.assertFalse(os.path.exists(os.path.join(folder, "started")))

    def test_failed_copy_is_shown_and_keeps_the_old_copy(self):
        folder = self.game()
        self.set_up(folder)
        self.package_version(2)
        before = snapshot(folder)
        os.remove(os.path.join(self.tools, "cp"))
        with open(os.path.join(self.tools, "cp"), "w") as f:
            f.write("#!/bin/sh\necho 'cp: No space left on device' >&2\nexit 1\n")
        os.chmod(os.path.join(self.tools, "cp"), 0o755)
        r, shown = self.start(folder)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("could not copy launcher", shown)
        self.assertIn("No space left on device", shown)  # what went wrong, as cp said it
        self.assertIn("Free some space", shown)
        self.assertEqual(snapshot(folder), before, "a temporary file or half a copy stayed")
        with self.subTest("run by the setup in a terminal: printed only"):
            r, shown = self.start(folder, copy_only=True,
                                  path=self.stubs({n: 0 for n in NOTIFIERS}))
            self.assertEqual((r.returncode, shown), (1, ""))
            self.assertIn("could not copy launcher", r.stderr)

    def test_start_brings_copies_up_to_date_and_records_them(self):
        folder = self.game()
        self.set_up(folder)
        self.package_version(2)
        r, shown = self.start(folder, {n: 0 for n in NOTIFIERS})
        self.assertEqual((r.returncode, shown), (0, ""), r.stderr)
        with open(os.path.join(folder, "started")) as f:
            self.assertEqual(f.read().split("\n")[0], folder)
        recorded = {}
        with open(os.path.join(folder, RECORD)) as f:
            for line in f:
                digest, name = line.split()
                recorded[name] = digest
        for name in PROGRAM_FILES:
            with open(os.path.join(folder, name), "rb") as f, \
                    open(os.path.join(self.libdir, name), "rb") as g:
                data = f.read()
                self.assertEqual(data, g.read())
            self.assertEqual(recorded[name], hashlib.sha256(data).hexdigest())
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])


def main():
    global PACKAGING, DEMO
    ap = argparse.ArgumentParser()
    ap.add_argument("--packaging", required=True)
    ap.add_argument("--demo", required=True)
    args, rest = ap.parse_known_args()
    PACKAGING, DEMO = os.path.abspath(args.packaging), os.path.abspath(args.demo)
    missing = [t for t in ("desktop-file-validate", "gio") if not shutil.which(t)]
    if missing:
        print("setup_test: skipped, missing " + " ".join(missing))
        return 77
    prog = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
