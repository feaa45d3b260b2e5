#!/usr/bin/env bash
# Fails when a source of the named folders (default: ui and middleware)
# writes a switch case as a number of four or more digits (a key code, an
# event id, a content code) instead of its name: such codes are named once,
# in framework/ids or beside the switch, and the case reads the name.
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
shift || true
folders=("$@")
((${#folders[@]})) || folders=(ui middleware)
cd "$root" || exit 2

out=$(grep -rnEI --include='*.h' --include='*.cpp' --include='*.c' 'case[[:space:]]+[0-9]{4,}[[:space:]]*:' \
        "${folders[@]}" 2>/dev/null)
if [[ -n $out ]]; then
  echo "switch cases written as numbers (name the codes):"
  echo "$out"
  exit 1
fi
echo "no switch case written as a number in ${folders[*]}"
