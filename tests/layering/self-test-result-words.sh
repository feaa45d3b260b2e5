#!/usr/bin/env bash
# The result-word check itself: a small tree whose sources name their codes
# passes; the same tree with codes written as numbers (either case, in code
# and in a comment) fails with each line named, while framework/ids, where
# the numbers are defined, and a line marked as a standard's constant stay
# allowed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{ui/app,framework/ids}
echo 'constexpr uint32_t UI_DONE = 0x40360100u;' > "$tree/framework/ids/uiCodes.h"
printf '%s\n' '#include "framework/ids/uiCodes.h"' 'fwResult Answer() { return UI_DONE; }' \
  'constexpr uint32_t kMask = 0xFFFFF;' 'constexpr uint32_t kFlag = 0x400000;' \
  'constexpr uint32_t kRound[] = {0x72be5d74u, 0x80deb1feu};  // not a result word' > "$tree/ui/app/uiA.cpp"
out=$(bash "$here/check-result-words.sh" "$tree" ui framework) || { echo "a clean tree failed: $out"; exit 1; }

echo 'fwResult Other() { return 0X80360101U; }' >> "$tree/ui/app/uiA.cpp"
echo '// Answers 0x40360101 when done.' > "$tree/ui/app/uiB.h"
# The marker counts only at the end of a line, as a comment of its own.
echo 'fwResult Third() { return 0x80300000u; }  // not a result word, but it is' >> "$tree/ui/app/uiB.h"
if out=$(bash "$here/check-result-words.sh" "$tree" ui framework); then
  echo "numbers passed: $out"
  exit 1
fi
status=0
for expect in "ui/app/uiA.cpp:6:" "ui/app/uiB.h:1:" "ui/app/uiB.h:2:"; do
  grep -qF "$expect" <<<"$out" || { echo "not reported: $expect"; status=1; }
done
grep -qF "framework/ids/uiCodes.h" <<<"$out" && { echo "framework/ids reported: $out"; status=1; }
((status == 0)) && echo "the check names every result word written as a number"
exit $status
