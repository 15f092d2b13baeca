#!/usr/bin/env bash
# CI: every modal interaction goes through Dialogs (app/dialogs.h), so that tests can answer
# it. Qt's dialog classes are named only in the Qt dialogs' implementation and in its test,
# which drives the real dialogs.
set -euo pipefail
cd "$(dirname "$0")/.."
if found=$(git grep --untracked -nwE 'Q(MessageBox|FileDialog|ColorDialog|FontDialog|InputDialog)' \
  -- '*.cpp' '*.h' ':!app/qtdialogs.cpp' ':!tests/window/tst_qtdialogs.cpp'); then
  echo "check-dialog-calls: Qt dialogs used directly; go through Dialogs (app/dialogs.h):" >&2
  echo "$found" >&2
  exit 1
fi
echo "check-dialog-calls: no Qt dialog outside app/qtdialogs.cpp"
