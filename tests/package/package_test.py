#!/usr/bin/env python3
"""The two Debian packages, built by CPack from a build tree (or given ready-made), checked the
way a player and a host meet them: lintian without errors, declared dependencies, files only in
their FHS places, then unpacked into a scratch root where zelvix-launcher-setup sets up a copy of
demo/ (a folder name with blanks, "$", "%" and quotes), the menu entry passes
desktop-file-validate and its Exec starts the launcher offscreen, a stale copy is refreshed,
--remove leaves the folder as it was, a folder without a game is refused, and the systemd unit
passes systemd-analyze verify and starts the server with the options of the /etc/default file.

  package_test.py --build BUILD_DIR --demo DEMO_DIR     package BUILD_DIR with cpack first
  package_test.py --debs DIR --demo DEMO_DIR            test the .deb files in DIR
Exit 77 (skipped) when a needed tool is missing.
"""
import argparse
import filecmp
import glob
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PACKAGES = ("zelvix-launcher", "zelvix-account-server")
TOOLS = ("cpack", "dpkg-deb", "lintian", "desktop-file-validate", "systemd-analyze", "readelf",
         "dpkg-query", "ldconfig")
# Where the packages may put files (relative to /).
FHS_PLACES = ("usr/bin/", "usr/lib/zelvix-launcher/", "usr/share/doc/", "usr/share/man/man1/",
              "etc/default/", "lib/systemd/system/", "usr/share/lintian/overrides/")

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + detail), flush=True)
    return ok


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def desktop_string(value):
    """A desktop entry's string value without its escapes."""
    plain, i = "", 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            plain += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1],
                                                                               "\\" + value[i + 1])
            i += 2
        else:
            plain += c
            i += 1
    return plain


def desktop_exec_argv(value):
    """Splits a desktop entry's Exec value as a desktop environment does: first the string
    escapes, then the quoting of the command line."""
    plain = desktop_string(value)
    args, cur, quoted, have, i = [], "", False, False, 0
    while i < len(plain):
        c = plain[i]
        if quoted and c == "\\" and i + 1 < len(plain) and plain[i + 1] in '"`$\\':
            cur += plain[i + 1]
            i += 2
            continue
        if c == '"':
            quoted, have = not quoted, True
        elif c == " " and not quoted:
            if have:
                args.append(cur)
            cur, have = "", False
        else:
            cur, have = cur + c, True
        i += 1
    if have:
        args.append(cur)
    return [a.replace("%%", "%") for a in args]


def read_desktop(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("["):
                key, value = line.rstrip("\n").split("=", 1)
                entries[key] = value
    return entries


def tree(path):
    out = set()
    for base, dirs, files in os.walk(path):
        for name in dirs + files:
            out.add(os.path.relpath(os.path.join(base, name), path))
    return out


def same_tree(a, b):
    if tree(a) != tree(b):
        return False
    cmp = filecmp.dircmp(a, b)
    stack = [cmp]
    while stack:
        d = stack.pop()
        _, mismatch, errors = filecmp.cmpfiles(d.left, d.right, d.common_files, shallow=False)
        if mismatch or errors:
            return False
        stack.extend(d.subdirs.values())
    return True


def build_debs(build, out):
    r = run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
    if not check("cpack builds both packages", r.returncode == 0, r.stdout[-2000:] + r.stderr[-2000:]):
        return False
    return True


def deb_of(debs, name):
    found = glob.glob(os.path.join(debs, name + "_*.deb"))
    return found[0] if len(found) == 1 else None


def check_packages(debs, root):
    paths = {}
    for name in PACKAGES:
        deb = deb_of(debs, name)
        if not check(f"{name}: one .deb", deb is not None, str(glob.glob(debs + "/*.deb"))):
            return None
        paths[name] = deb
    lint = run(["lintian", "--tag-display-limit", "0", *paths.values()])
    errors = [l for l in lint.stdout.splitlines() if l.startswith("E:")]
    check("lintian reports no error", not errors and lint.returncode in (0, 1) and
          "E:" not in lint.stderr, "\n".join(errors) + lint.stderr[-1000:])
    # The settings file's mode 0600 is on purpose; the package's override says so.
    check("lintian's override covers the private settings file",
          "non-standard-file-perm" not in lint.stdout, lint.stdout)
    for line in lint.stdout.splitlines():
        print("     lintian: " + line)
    wanted = {"zelvix-launcher": "libqt6widgets6", "zelvix-account-server": "libsqlite3-0"}
    for name, deb in paths.items():
        depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
        check(f"{name}: dependencies from its libraries", wanted[name] in depends, depends)
        listing = run(["dpkg-deb", "-c", deb]).stdout
        files = [l.split()[-1].lstrip("./") for l in listing.splitlines() if not l.startswith("d")]
        stray = [f for f in files if not f.startswith(FHS_PLACES)]
        check(f"{name}: files only in their FHS places", files and not stray, str(stray))
        r = run(["dpkg-deb", "-x", deb, root])
        check(f"{name}: unpacks", r.returncode == 0, r.stderr)
        check_loaded_by_name(name, deb, root, files)
    launcher = paths["zelvix-launcher"]
    kvlapi_users = loaded_by_name(root, ["usr/lib/zelvix-launcher/libkvlapi.so"])
    check("libkvlapi.so is seen to load libzip and libcrypto by name",
          any(n.startswith("libzip.so.") for n in kvlapi_users) and
          any(n.startswith("libcrypto.so.") for n in kvlapi_users), str(kvlapi_users))
    for field, wanted in (("Recommends", {"fonts-wqy-microhei", "wine", "locales", "xdg-utils",
                                           "libsecret-1-0"}),
                          ("Suggests", {"wine32"})):
        have = declared(launcher, field)
        check(f"zelvix-launcher: {field} {', '.join(sorted(wanted))}", wanted <= have,
              ", ".join(sorted(have)))
    # The settings file may hold the PostgreSQL password: root's alone.
    listing = run(["dpkg-deb", "-c", paths["zelvix-account-server"]]).stdout
    modes = [l.split()[0] + " " + l.split()[1] for l in listing.splitlines()
             if l.split()[-1] == "./etc/default/zelvix-account-server"]
    check("the /etc/default file is readable by root only", modes == ["-rw------- root/root"],
          str(modes))
    # A settings file a host changed is kept by dpkg with its old mode: postinst narrows it.
    postinst = run(["dpkg-deb", "--info", paths["zelvix-account-server"], "postinst"]).stdout
    check("the server's postinst makes the /etc/default file root's alone",
          "chmod 600 /etc/default/zelvix-account-server" in postinst, postinst)
    conffiles = run(["dpkg-deb", "--info", paths["zelvix-account-server"], "conffiles"]).stdout
    check("the /etc/default file is a conffile",
          conffiles.split() == ["/etc/default/zelvix-account-server"], conffiles)
    return paths


def declared(deb, field):
    """The package names of a relation field, versions and alternatives' spelling dropped."""
    value = run(["dpkg-deb", "-f", deb, field]).stdout
    names = set()
    for entry in value.replace("|", ",").split(","):
        name = entry.strip().split(" ")[0].split("(")[0].split(":")[0]
        if name:
            names.add(name)
    return names


SONAME = re.compile(rb"lib[A-Za-z0-9_+-]+\.so\.[0-9]+")


def loaded_by_name(root, files):
    """{soname: [file, ...]} of the libraries the package's ELF files name in their text but do
    not link: those they load by name at run time, which the dependency scan cannot see."""
    found = {}
    for f in files:
        path = os.path.join(root, f)
        with open(path, "rb") as fh:
            data = fh.read()
        if not data.startswith(b"\x7fELF"):
            continue
        needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                                run(["readelf", "-d", path]).stdout))
        for name in set(m.decode() for m in SONAME.findall(data)) - needed:
            found.setdefault(name, []).append(f)
    return found


def package_of_soname(soname):
    """The Debian package that holds the library the loader finds for the name (this machine's
    architecture), or None."""
    arch = "x86-64" if os.uname().machine == "x86_64" else os.uname().machine
    for line in run(["ldconfig", "-p"]).stdout.splitlines():
        line = line.strip()
        if line.startswith(soname + " ") and (arch in line or "x86-64" not in line):
            owner = run(["dpkg-query", "-S", os.path.realpath(line.split("=> ")[-1])]).stdout
            return owner.split(":")[0].split(",")[0].strip() or None
    return None


def check_loaded_by_name(name, deb, root, files):
    """Every library a binary of the package loads by name is declared in Depends."""
    depends = declared(deb, "Depends")
    for soname, users in sorted(loaded_by_name(root, files).items()):
        package = package_of_soname(soname)
        check(f"{name}: {soname}, loaded by name by {', '.join(users)}, is declared "
              f"({package})", package is not None and package in depends,
              "Depends: " + ", ".join(sorted(depends)))


def wait_for_log_marker(folder, proc, seconds=30):
    log = os.path.join(folder, "Launcher", "Launcher.log")
    marker = "GdipStartup".encode("utf-16-le")
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            with open(log, "rb") as f:
                if marker in f.read():
                    return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def check_setup(root, demo, scratch):
    setup = os.path.join(root, "usr/bin/zelvix-launcher-setup")
    home = os.path.join(scratch, "home")
    apps = os.path.join(home, ".local/share/applications")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen")
    env.pop("XDG_DATA_HOME", None)
    env.pop("APPDATA", None)

    # Refused: a folder without a game, and a missing one; nothing is written.
    empty = os.path.join(scratch, "not a game")
    os.makedirs(empty)
    r = run([setup, empty], env=env)
    check("setup refuses a folder without Launcher/launcher.ini",
          r.returncode == 1 and "holds no game" in r.stderr and "Launcher/launcher.ini" in r.stderr
          and not os.listdir(empty) and not os.path.exists(apps), r.stderr)
    r = run([setup], env=env)
    check("setup without a folder prints its usage", r.returncode == 2 and "usage" in r.stderr)
    # The launcher itself reads "\\" in its path as a separator: such a folder cannot hold it.
    backslash = os.path.join(scratch, "back\\slash")
    shutil.copytree(demo, backslash, symlinks=True)
    r = run([setup, backslash], env=env)
    check("setup refuses a folder whose path holds a backslash",
          r.returncode == 1 and "folder separator" in r.stderr and not os.path.exists(apps)
          and not os.path.exists(os.path.join(backslash, "launcher")), r.stderr)

    pristine = os.path.join(scratch, "pristine")
    shutil.copytree(demo, pristine, symlinks=True)
    game = os.path.join(scratch, "My \"Game\" $HOME 100% `x` 'folder'")
    shutil.copytree(demo, game, symlinks=True)
    r = run([setup, game], env=env)
    check("setup accepts a copy of demo/", r.returncode == 0, r.stderr)
    entries = glob.glob(os.path.join(apps, "*.desktop"))
    if not check("setup writes one desktop entry", len(entries) == 1, str(entries)):
        return
    entry = entries[0]
    r = run(["desktop-file-validate", entry])
    check("desktop-file-validate accepts the entry", r.returncode == 0 and not r.stdout.strip(),
          r.stdout + r.stderr)
    d = read_desktop(entry)
    argv = desktop_exec_argv(d.get("Exec", ""))
    check("the entry's Path is the game folder", desktop_string(d.get("Path", "")) == game,
          d.get("Path", ""))
    check("the entry is in the Game category", "Game" in d.get("Categories", "").split(";"))
    check("the entry's icon is the game's own", desktop_string(d.get("Icon", "")) == os.path.join(game, "Launcher",
                                                                               "launcher.ico"),
          d.get("Icon", ""))
    check("the entry's Exec names the starter and the folder",
          argv == [os.path.join(root, "usr/lib/zelvix-launcher/zelvix-launcher-start"), game],
          str(argv))
    # Without the package the entry's TryExec program is gone, and menus leave the entry out.
    check("the entry's TryExec is the packaged starter",
          desktop_string(d.get("TryExec", "")) == argv[0] and os.access(argv[0], os.X_OK),
          d.get("TryExec", ""))

    # --remove on a folder set up but never started leaves it exactly as it was.
    r = run([setup, game, "--remove"], env=env)
    check("--remove leaves the folder as it was and no entry",
          r.returncode == 0 and same_tree(game, pristine) and not os.listdir(apps), r.stderr)

    # Set up again and start the launcher the way the menu does.
    run([setup, game], env=env)
    proc = subprocess.Popen(argv, cwd=game, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    try:
        started = wait_for_log_marker(game, proc)
    finally:
        proc.kill()
        output = proc.communicate()[0]
    check("the entry's Exec starts the launcher, whose window comes up", started, output[-2000:])

    # A copy older than the package is replaced at the next start.
    copy = os.path.join(game, "launcher")
    with open(copy, "wb") as f:
        f.write(b"an older launcher")
    r = run([argv[0], "--copy-only", game], env=env)
    check("the starter replaces a stale copy with the packaged launcher",
          r.returncode == 0 and filecmp.cmp(copy, os.path.join(root, "usr/lib/zelvix-launcher/launcher"),
                                            shallow=False) and os.access(copy, os.X_OK), r.stderr)

    r = run([setup, game, "--remove"], env=env)
    # What the launcher itself wrote stays: its log, and its write probe when it was stopped
    # between writing and removing that.
    for own in ("Launcher/Launcher.log", "test.tmp"):
        if os.path.exists(os.path.join(game, own)):
            os.remove(os.path.join(game, own))
    check("--remove after a start leaves only the game's own files",
          r.returncode == 0 and same_tree(game, pristine) and not os.listdir(apps),
          r.stderr + f" extra: {sorted(tree(game) - tree(pristine))}"
          f" missing: {sorted(tree(pristine) - tree(game))} entries: {os.listdir(apps)}")

    # An entry whose folder has gone away can still be removed.
    run([setup, game], env=env)
    shutil.rmtree(game)
    r = run([setup, game, "--remove"], env=env)
    check("--remove of a folder that is gone removes its entry",
          r.returncode == 0 and not os.listdir(apps), r.stderr)


def check_service(root, scratch):
    unit = os.path.join(root, "lib/systemd/system/zelvix-account-server.service")
    server = os.path.join(root, "usr/bin/zelvix-account-server")
    with open(unit) as f:
        text = f.read()
    check("the unit starts the packaged server",
          "ExecStart=/usr/bin/zelvix-account-server " in text and os.access(server, os.X_OK))
    # Open files for the default --max-clients (1000) and what the server needs besides; only
    # loopback and the private ranges by default.
    settings_of_unit = dict(l.split("=", 1) for l in text.splitlines() if "=" in l and l[0] != "#")
    check("the unit allows the open files the default --max-clients needs",
          int(settings_of_unit.get("LimitNOFILE", "0")) >= 1000 + 4 + 64,
          settings_of_unit.get("LimitNOFILE", "no LimitNOFILE"))
    allowed = " ".join(l.split("=", 1)[1] for l in text.splitlines()
                       if l.startswith("IPAddressAllow="))
    check("the unit admits loopback and the private ranges only",
          settings_of_unit.get("IPAddressDeny") == "any" and
          all(a in allowed.split() for a in ("localhost", "10.0.0.0/8", "172.16.0.0/12",
                                             "192.168.0.0/16", "fc00::/7")) and
          "any" not in allowed.split(), allowed)
    # Verified in place of the installed system: the unit with the unpacked server's path.
    units = os.path.join(scratch, "units")
    os.makedirs(units)
    copy = os.path.join(units, "zelvix-account-server.service")
    with open(copy, "w") as f:
        f.write(text.replace("/usr/bin/zelvix-account-server", server))
    r = run(["systemd-analyze", "verify", "--man=no", copy])
    check("systemd-analyze verify accepts the unit without a warning",
          r.returncode == 0 and not r.stderr.strip() and not r.stdout.strip(), r.stdout + r.stderr)

    # The /etc/default file's settings, put together as the unit's ExecStart does, are options
    # the server accepts (on loopback and a free port here).
    settings = {}
    with open(os.path.join(root, "etc/default/zelvix-account-server")) as f:
        for line in f:
            if "=" in line and not line.lstrip().startswith("#"):
                key, value = line.strip().split("=", 1)
                settings[key] = value
    settings.update(LISTEN="--listen 127.0.0.1", PORT="0")
    exec_line = text.split("ExecStart=", 1)[1].split("\n\n")[0].split("\nRestart")[0]
    exec_line = exec_line.replace("\\\n", " ").replace("%S", os.path.join(scratch, "state"))
    os.makedirs(os.path.join(scratch, "state", "zelvix-account-server"))
    argv = []
    for word in shlex.split(exec_line):
        if word.startswith("${") and word.endswith("}"):
            argv.append(settings[word[2:-1]])
        elif word.startswith("$"):
            argv.extend(settings[word[1:]].split())
        else:
            argv.append(word)
    argv[0] = server
    proc = subprocess.Popen(argv, stderr=subprocess.PIPE, text=True)
    port, ready, lines = None, False, []
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        line = proc.stderr.readline()
        if not line:
            break
        lines.append(line)
        if "listening on 127.0.0.1:" in line:
            port = int(line.rsplit(":", 1)[1])
        if "game server" in line:
            break
    if port:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
            ready = True
        except OSError as e:
            lines.append(f"connect: {e}\n")
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = proc.wait()
    # systemd counts an end by SIGTERM as a clean stop, as it does exit status 0.
    check("the server serves with the unit's options and stops on SIGTERM",
          ready and code in (0, -signal.SIGTERM), f"exit {code}: " + "".join(lines) + proc.stderr.read())
    check("the database lands in the state directory",
          os.path.exists(os.path.join(scratch, "state/zelvix-account-server/accounts.sqlite")))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build")
    ap.add_argument("--debs")
    ap.add_argument("--demo", required=True)
    args = ap.parse_args()
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("package_test: skipped, missing " + " ".join(missing))
        return 77
    with tempfile.TemporaryDirectory(prefix="package-test-") as scratch:
        debs = args.debs
        if not debs:
            debs = os.path.join(scratch, "debs")
            if not build_debs(args.build, debs):
                return 1
        root = os.path.join(scratch, "root")
        if check_packages(debs, root) is not None:
            check_setup(root, args.demo, scratch)
            check_service(root, scratch)
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
