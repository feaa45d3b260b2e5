#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the host need.
# Idempotent: apt is only touched when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libmng-dev libjpeg62-turbo-dev libfreetype-dev
  libnspr4-dev libsqlite3-dev
  # Cookie domains: libpsl with Debian's public-suffix list.
  libpsl-dev publicsuffix
  qtbase5-dev libqt5sql5-sqlite
  # Host tests: lrelease makes the translation files they install.
  qttools5-dev-tools
  xvfb fonts-dejavu-core
  # Host tests: taps, drags and keys sent to the built program as X events,
  # the wheel through the test extension, its screen read back through the
  # shared-memory extension.
  libx11-dev libxext-dev libxtst-dev
  # The font host's built-in family (NanumGothic, with Hangul).
  fonts-nanum
  python3 openssl libssl-dev valgrind
  # The device root's trusted roots (tools/layout-device.sh).
  ca-certificates
  # clang builds the fuzz harnesses and the sanitizer build; lld links.
  clang libclang-rt-14-dev lld
  # Tests: PNG fixtures made by PIL and ImageMagick (tests/graphics/images/png_fixtures.py).
  python3-pil python3-numpy imagemagick
  # Tests: djpeg and cjpeg of libjpeg-turbo, the JPEG decoder's reference (tests/graphics/images/still_fixtures.py).
  libjpeg-turbo-progs
  # Tests: the PNG encoder's files are checked by pngcheck (tests/graphics/images/test_encoder.cpp).
  pngcheck
  # Tests: crafted certificates (tests/crypto/cert/der_writer.py).
  python3-cryptography
  # Benchmarks only: libcurl, measured beside the URL reader and the HTTP stack.
  libcurl4-openssl-dev
  # Tests: the curl program as a second client (tests/network/auth/test_auth_e2e.cpp).
  curl
  # Tests: nginx as a loopback peer (tests/common/net/peer.h, NginxServer).
  nginx
  # Benchmarks only: http_parser, measured beside the response parser.
  libhttp-parser-dev
  # Tests and benchmarks only: pixman, measured beside the rasteriser.
  libpixman-1-dev
  # Tests and the device root: the CJK font (tools/layout-device.sh), also
  # the TrueType collection of the application port's font extraction;
  # fontTools checks what it writes.
  fonts-wqy-zenhei python3-fonttools
  # Tests: gnutls-serv as the TLS peer of the secure transport (tests/common/net/peer.h, TlsServer).
  gnutls-bin
  # Tests and benchmarks only: cairo, measured beside scan conversion and strokes.
  libcairo2-dev
  # Benchmarks only: giflib, measured beside the GIF decoder (bench/images).
  libgif-dev
  # Tests: cairo from Python, the yardstick of the canvas's anti-aliased shapes.
  python3-cairo
  # The core stand-in's page engine: litehtml lays out and draws pages,
  # gumbo parses their HTML.
  liblitehtml-dev libgumbo-dev
  # The suite under load (tools/stress-suite.sh) and the stacks of a test
  # past its time-out (tests/common/support/test_main.cpp).
  stress-ng gdb
  # Benchmarks only: mimalloc beside the engine heap, a GnuTLS client beside
  # the secure transport, libxml2 beside the page-list reader.
  libmimalloc-dev libgnutls28-dev libxml2-dev
  # Tests: feedparser reads the feed fixtures beside the RSS client's parser;
  # benchmarks: libexpat beside it on the same document.
  python3-feedparser libexpat1-dev
  # Tests: GStreamer's RTSP server as the RTSP peer (from Python), and
  # tshark's RTSP dissector over the request texts (text2pcap).
  python3-gst-1.0 gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  tshark
  # Tests: Kannel's bearerbox and wapbox as the WAP gateway and push proxy
  # (tests/common/net/peer.h, KannelGateway); its own service never runs.
  kannel
  # Tests: headless Chromium, whose element boxes the page engine's layout
  # is checked against (tests/standins/core/chromium_boxes.py).
  chromium
  # Benchmarks only: oRTP, measured beside the RTP receiver on the same datagrams.
  libortp-dev
  # Redrawing the UI art (tools/imgpack/imgpack.py art): the buttons' symbols
  # are Adwaita's symbolic icons, rendered by librsvg's rsvg-convert.
  adwaita-icon-theme librsvg2-bin
  # Benchmarks only: two small browsers, timed from start to a painted page
  # beside the host program on the same page and X server (bench/first_paint).
  netsurf-gtk dillo
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Packages that bring a service (kannel would hold UDP 9201) install without
# starting it: a policy that refuses every start while apt runs.
POLICY=/usr/sbin/policy-rc.d
OWN_POLICY=0
if [ ! -e "$POLICY" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$POLICY" >/dev/null
  $SUDO chmod 755 "$POLICY"
  OWN_POLICY=1
fi
status=0
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
if [ "$OWN_POLICY" -eq 1 ]; then $SUDO rm -f "$POLICY"; fi
# Debian's kannel service stays off for later boots too.
if [ -f /etc/default/kannel ]; then
  $SUDO sed -i 's/^START_WAPBOX=.*/START_WAPBOX=0/' /etc/default/kannel
fi
if command -v update-rc.d >/dev/null 2>&1 && [ -e /etc/init.d/kannel ]; then
  $SUDO update-rc.d kannel disable >/dev/null 2>&1 || true
fi
exit $status
