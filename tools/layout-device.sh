#!/usr/bin/env bash
# Lays out the device root: the folders the device has and its fonts.
set -euo pipefail
root=${1:?usage: layout-device.sh ROOT}
# The program folder of each program that runs against this root.
mkdir -p "$root/Windows/Fonts" "$root/NANDFlash" "$root/Temp" \
  "$root/Program Files/CorvaneBrowser" "$root/Program Files/corvane_headless"
for f in /usr/share/fonts/truetype/dejavu/*.ttf; do
  [ -e "$f" ] || continue
  ln -sf "$f" "$root/Windows/Fonts/$(basename "$f")"
done
