#!/usr/bin/env bash
# Runs a command inside a D-Bus session of its own, with a GNOME Keyring
# daemon that holds an unlocked login keyring in a scratch home: the user's
# own keyring is never touched.
#   with_private_keyring.sh COMMAND [ARG...]
set -euo pipefail
if [[ -z "${VELLOQUIN_IN_PRIVATE_KEYRING:-}" ]]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" XDG_CONFIG_HOME="$scratch/config" \
    VELLOQUIN_IN_PRIVATE_KEYRING=1 dbus-run-session -- "$0" "$@"
  exit $?
fi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# --unlock reads the login keyring's password from standard input and makes
# that keyring, unlocked, the default collection.
printf 'velloquin-test' | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
exec "$@"
