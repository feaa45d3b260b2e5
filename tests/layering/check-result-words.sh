#!/usr/bin/env bash
# Fails when a source of the named folders (default: ui) writes a result word
# as a number (0x4.. or 0x80 with six more hex digits, any case) instead of
# its name: every result code is defined once, in framework/ids, and named
# everywhere else. Colours and masks with the same look are written another
# way (mw_Rgb, fw_Failed, fw_Succeeded, a shift). A constant of a published
# standard that only looks like one (a hash's round constant) carries the
# comment "// not a result word" on its line.
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
shift || true
folders=("$@")
((${#folders[@]})) || folders=(ui)
cd "$root" || exit 2

out=$(grep -rnEiI --include='*.h' --include='*.cpp' --include='*.c' '0x[48]0[0-9a-f]{6}' "${folders[@]}" 2>/dev/null |
        grep -v '^framework/ids/' | grep -v '// not a result word$')
if [[ -n $out ]]; then
  echo "result words written as numbers (name them from framework/ids):"
  echo "$out"
  exit 1
fi
echo "no result word written as a number in ${folders[*]}"
