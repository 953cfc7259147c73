#!/bin/sh
# Runs a command on a private session bus with a Secret Service (gnome-keyring-daemon) whose
# login keyring is unlocked, in a scratch home: the keyring of whoever runs the tests is never
# touched. Exits 77 (a skip) only when dbus-run-session is not installed.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1; then
  echo "SKIP: dbus-run-session is not installed (Debian package dbus); the keyring tests need a private session bus" >&2
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/.local/share" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_RUNTIME_DIR="$scratch/run"
# No desktop named: QtKeychain then takes the Secret Service (libsecret) it finds on the bus.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_KEYRING_CONTROL DISPLAY WAYLAND_DISPLAY
dbus-run-session -- sh -c '
  printf "%s" "keyring-test-password" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null || {
      echo "gnome-keyring-daemon could not be started (Debian package gnome-keyring)" >&2
      exit 1
    }
  "$@"' keyring-session "$@"
