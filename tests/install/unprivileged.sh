#!/usr/bin/env bash
# Runs a test program as a user who may not write the folders that it makes read-only.
# Root writes every folder: as root, the program runs as user nobody, with a home and a
# temporary folder of that user's own. As any other user the suite's own run has these
# cases already, and this ends as skipped (77).
#   tests/install/unprivileged.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
[[ $(id -u) -eq 0 ]] || exit 77
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
chown nobody: "$home"
setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups \
  env HOME="$home" TMPDIR="$home" "$@"
