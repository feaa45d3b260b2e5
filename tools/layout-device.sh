#!/usr/bin/env bash
# Lays out the device root: the folders the device has and its fonts.
set -euo pipefail
root=${1:?usage: layout-device.sh ROOT}
# The program folder of each program that runs against this root (the host
# program's is \NANDFlash\CorvaneWM, where run.sh and the tests place it).
mkdir -p "$root/Windows/Fonts" "$root/NANDFlash" "$root/NANDFlash/CorvaneWM" "$root/Temp" \
  "$root/Program Files/CorvaneBrowser" "$root/Program Files/corvane_headless"
# The certificate roots ("wps://CertTrustedCA/", "wps://CertPublic/") are
# flat folders of each program folder.
for program in "$root/NANDFlash/CorvaneWM" "$root/Program Files/CorvaneBrowser" "$root/Program Files/corvane_headless"; do
  mkdir -p "$program/security/certtrustedca" "$program/security/certpublic"
done
# One ln for all the faces (the tests lay a root out for every test: a
# process per file made that the slowest part of their start).
shopt -s nullglob
dejavu=(/usr/share/fonts/truetype/dejavu/*.ttf)
if [ ${#dejavu[@]} -gt 0 ]; then ln -sf "${dejavu[@]}" "$root/Windows/Fonts/"; fi
# The CJK font (WenQuanYi Zen Hei): in \Windows\ and \Windows\Fonts\, there
# also under a .ttf name, the name the device's font lookup takes for the face
# "wqy-zenhei".
wqy=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
if [ -e "$wqy" ]; then
  ln -sf "$wqy" "$root/Windows/wqy-zenhei.ttc"
  ln -sf "$wqy" "$root/Windows/Fonts/wqy-zenhei.ttc"
  ln -sf "$wqy" "$root/Windows/Fonts/wqy-zenhei.ttf"
fi
# The font host's families: NanumGothic (the built-in family) and DejaVu Sans
# as a second family, in \Windows\; NanumGothic also in \Windows\Fonts so
# that Hangul typed into the native edit control has glyphs.
families=()
for f in /usr/share/fonts/truetype/nanum/NanumGothic.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; do
  if [ -e "$f" ]; then families+=("$f"); fi
done
if [ ${#families[@]} -gt 0 ]; then ln -sf "${families[@]}" "$root/Windows/"; fi
if [ -e /usr/share/fonts/truetype/nanum/NanumGothic.ttf ]; then
  ln -sf /usr/share/fonts/truetype/nanum/NanumGothic.ttf "$root/Windows/Fonts/NanumGothic.ttf"
fi
# The UI image pack in each program folder, where the library reads
# "res/imgresfile.irp" (copied, not linked: the library opens it for
# reading and writing).
pack="$(cd "$(dirname "$0")/.." && pwd)/ui/res/imgresfile.irp"
if [ -e "$pack" ]; then
  for program in "$root/NANDFlash/CorvaneWM" "$root/Program Files/CorvaneBrowser" "$root/Program Files/corvane_headless"; do
    mkdir -p "$program/res"
    cp -f "$pack" "$program/res/imgresfile.irp"
  done
fi
