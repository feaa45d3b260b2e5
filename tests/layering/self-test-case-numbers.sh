#!/usr/bin/env bash
# The case-number check itself: a small tree whose switches read names (and
# numbers of fewer than four digits) passes; the same tree with a key code or
# an event id written as a number fails with each line named, in both folders
# checked, while a folder left out is not read.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{ui/toolkit,middleware/windows,storage}
printf '%s\n' 'int Keys(int key) {' '  switch (key) {' '    case KC_UP: return 1;' '    case 516: return 2;' \
  '    default: return 0;' '  }' '}' > "$tree/ui/toolkit/uiA.cpp"
printf '%s\n' 'int Route(int id) {' '  switch (id) { case EV_CREATE: return 1; }' '  return 0;' '}' \
  > "$tree/middleware/windows/mwA.cpp"
echo 'int Other(int id) { switch (id) { case 4096: return 1; } return 0; }' > "$tree/storage/stA.cpp"
out=$(bash "$here/check-case-numbers.sh" "$tree" ui middleware) || { echo "a clean tree failed: $out"; exit 1; }

echo 'int More(int key) { switch (key) { case 2054: return 1; } return 0; }' >> "$tree/ui/toolkit/uiA.cpp"
echo '  int Late(int id) { switch (id) { case  0x2020 : case 8224 : return 1; } return 0; }' > "$tree/middleware/windows/mwB.h"
if out=$(bash "$here/check-case-numbers.sh" "$tree" ui middleware); then
  echo "numbers passed: $out"
  exit 1
fi
status=0
for expect in "ui/toolkit/uiA.cpp:8:" "middleware/windows/mwB.h:1:"; do
  grep -qF "$expect" <<<"$out" || { echo "not reported: $expect"; status=1; }
done
grep -qF "storage/" <<<"$out" && { echo "a folder left out was read: $out"; status=1; }
grep -qF "uiA.cpp:4:" <<<"$out" && { echo "a short number was reported: $out"; status=1; }
((status == 0)) && echo "the check names every switch case written as a number"
exit $status
