#!/usr/bin/env bash
# The layering check itself: a small tree with one include upward, one
# sideways, and a core and a host include of a header that has code must fail with
# each of them named (a library floor reaching a stand-in among them); the same tree without them must pass. The drawing
# canvas's units are no exception: they reach graphics through their port.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{framework,middleware/windows,storage,graphics,standins/core,platform/win32,ui,host}
echo '#include "platform/win32/win32.h"' > "$tree/framework/fwA.h"
echo '#include "framework/fwTable.h"' > "$tree/host/hsA.cpp"
echo '#include "framework/fwA.h"' > "$tree/middleware/mwB.h"
touch "$tree/framework/fwCode.h" "$tree/framework/fwCode.cpp" "$tree/framework/fwTable.h" "$tree/platform/win32/win32.h"
echo '#include "framework/fwTable.h"' > "$tree/standins/core/core.cpp"
out=$(bash "$here/check-layers.sh" "$tree") || { echo "a clean tree failed: $out"; exit 1; }

echo '#include "middleware/mwB.h"' >> "$tree/framework/fwA.h"
echo '#include "graphics/grC.h"' > "$tree/storage/stD.h"
echo '#include "framework/fwTable.h"' > "$tree/standins/core/core.cpp"
echo '#include "framework/fwCode.h"' > "$tree/framework/fwTable.h"
echo '#include "framework/fwCode.h"' >> "$tree/host/hsA.cpp"
echo '#include "graphics/grC.h"' > "$tree/middleware/windows/mwCanvasDraw.cpp"
echo '#include "standins/core/core.h"' > "$tree/ui/uiA.cpp"
echo '#include "ui/uiA.h"' > "$tree/standins/core/view.cpp"
touch "$tree/ui/uiA.h"
if out=$(bash "$here/check-layers.sh" "$tree"); then
  echo "includes upward passed: $out"
  exit 1
fi
status=0
for expect in "framework/fwA.h: includes middleware/mwB.h" "storage/stD.h: includes graphics/grC.h" \
              "standins/core/core.cpp: includes framework/fwCode.h" "host/hsA.cpp: includes framework/fwCode.h" \
              "middleware/windows/mwCanvasDraw.cpp: includes graphics/grC.h" \
              "ui/uiA.cpp: includes standins/core/core.h" "standins/core/view.cpp: includes ui/uiA.h"; do
  grep -qF "$expect" <<<"$out" || { echo "not reported: $expect"; status=1; }
done
((status == 0)) && echo "the check names every include that reaches up"
exit $status
