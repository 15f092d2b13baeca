#!/usr/bin/env bash
# Fails when an ELF program or shared library under the given build folders has a
# RUNPATH or RPATH entry that is not an absolute path. The loader reads an empty
# entry (as in "a::b") or a relative one as the working directory, and $ORIGIN as
# wherever the binary was copied to: a library placed there would be loaded.
#   scripts/check-runpath.sh BUILD_FOLDER...
set -euo pipefail
(($#)) || { echo "usage: scripts/check-runpath.sh BUILD_FOLDER..." >&2; exit 2; }

checked=0 bad=0
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" == '177ELF' ]] || continue
  checked=$((checked + 1))
  # readelf prints " 0x000000000000001d (RUNPATH)  Library runpath: [a:b]".
  while IFS= read -r line; do
    kind=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*/\1/p' <<<"$line")
    value=$(sed -n 's/.*: \[\(.*\)\]$/\1/p' <<<"$line")
    rest=$value
    while true; do
      entry=${rest%%:*}
      if [[ "$entry" != /* ]]; then
        echo "$file: $kind [$value] has the entry '$entry', which is no absolute path" >&2
        bad=1
        break
      fi
      [[ "$rest" == *:* ]] || break
      rest=${rest#*:}
    done
  done < <(readelf -d "$file" | grep -E '\((RUNPATH|RPATH)\)' || true)
done < <(find "$@" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)

((checked)) || { echo "check-runpath.sh: no ELF binaries in $*" >&2; exit 1; }
((bad == 0)) || exit 1
echo "RUNPATH/RPATH: every entry of $checked ELF binaries in $* is an absolute path"
