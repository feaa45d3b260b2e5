#!/usr/bin/env bash
# Installs the Debian packages of a set, those of them that are missing:
#
#   tools/install-deps.sh [run|test|bench|all] [--list]
#
#   run (the default): what building and running the browser needs, and
#     nothing more (./run.sh);
#   test: that and the test programs' libraries, peers and toolchains
#     (./test.sh, CI);
#   bench: that and the anchors the benchmarks are measured beside
#     (bench/run-all.sh; the benchmarks are built on the tests' helpers and
#     start the tests' peers);
#   all: every package named here, the tools that redraw the UI art among
#     them.
#
# Idempotent: apt is only touched when something is missing.
set -euo pipefail

set_name=${1:-run}

# Building and running the browser.
RUN=(
  # The build: the compiler, CMake with Ninja, pkg-config for NSPR and
  # libpsl; ccache, through which the build compiles when it is there.
  build-essential cmake ninja-build pkg-config ccache
  # The library: NSPR's formatter, FreeType, zlib, PNG, MNG and JPEG.
  libnspr4-dev libfreetype-dev zlib1g-dev libpng-dev libmng-dev libjpeg62-turbo-dev
  # Cookie domains: libpsl with Debian's public-suffix list.
  libpsl-dev publicsuffix
  # The core stand-in's page engine: litehtml lays out and draws pages,
  # gumbo parses their HTML.
  liblitehtml-dev libgumbo-dev
  # The host program and the suite helper stand-in: Qt 5 Widgets, with Qt's
  # SQLite driver for the suite's database.
  qtbase5-dev libqt5sql5-sqlite
  # run.sh shows the program on an X server of its own (xvfb-run, which
  # needs xauth).
  xvfb xauth
  # The device root's fonts (tools/layout-device.sh): DejaVu, the font
  # host's built-in family NanumGothic (with Hangul), and the CJK font
  # WenQuanYi Zen Hei (also the TrueType collection of the application
  # port's font extraction in the tests).
  fonts-dejavu-core fonts-nanum fonts-wqy-zenhei
  # The device root's trusted roots (tools/layout-device.sh): Debian's
  # ca-certificates, read by Python's cryptography (which also makes the
  # tests' crafted certificates, tests/crypto/cert/der_writer.py).
  ca-certificates python3 python3-cryptography
)

# The tests: ./test.sh's three builds (its normal build compiles the
# benchmark programs too) and the peers and tools the suite runs.
TEST=(
  # The test programs and the benchmark programs.
  libgtest-dev libgmock-dev libbenchmark-dev
  # clang builds the fuzz harnesses and the sanitizer build; lld links.
  clang libclang-rt-14-dev lld
  # Host tests: lrelease makes the translation files they install.
  qttools5-dev-tools
  # Host tests: taps, drags and keys sent to the built program as X events,
  # the wheel through the test extension, its screen read back through the
  # shared-memory extension.
  libx11-dev libxext-dev libxtst-dev
  # The engine heap's tests under valgrind's memcheck, with its client
  # requests (tests/framework/port/heap).
  valgrind
  # Tests: the openssl program makes and reads keys and certificates and is
  # the TLS peer where gnutls-serv cannot run (tests/common/net/peer.h,
  # TlsServer); libcrypto answers what the command cannot (tests/crypto/cipher).
  openssl libssl-dev
  # Tests: PNG fixtures made by PIL and ImageMagick (tests/graphics/images/png_fixtures.py).
  python3-pil python3-numpy imagemagick
  # Tests: djpeg and cjpeg of libjpeg-turbo, the JPEG decoder's reference (tests/graphics/images/still_fixtures.py).
  libjpeg-turbo-progs
  # Tests: the PNG encoder's files are checked by pngcheck (tests/graphics/images/test_encoder.cpp).
  pngcheck
  # Tests: the curl program as a second client (tests/network/auth/test_auth_e2e.cpp).
  curl
  # Tests: nginx as a loopback peer (tests/common/net/peer.h, NginxServer).
  nginx
  # Tests: gnutls-serv as the TLS peer of the secure transport (tests/common/net/peer.h, TlsServer).
  gnutls-bin
  # Tests and benchmarks: pixman and cairo, the yardsticks of the
  # rasteriser, scan conversion and strokes; cairo from Python, the
  # yardstick of the canvas's anti-aliased shapes.
  libpixman-1-dev libcairo2-dev python3-cairo
  # Tests: fontTools checks the fonts the application port's font
  # extraction writes.
  python3-fonttools
  # The suite under load (tools/stress-suite.sh) and the stacks of a test
  # past its time-out (tests/common/support/test_main.cpp).
  stress-ng gdb
  # Tests: feedparser reads the feed fixtures beside the RSS client's parser.
  python3-feedparser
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
)

# The benchmarks' anchors: a benchmark whose anchor is missing is not built.
BENCH=(
  # libcurl, measured beside the URL reader and the HTTP stack.
  libcurl4-openssl-dev
  # http_parser, measured beside the response parser.
  libhttp-parser-dev
  # giflib, measured beside the GIF decoder (bench/images).
  libgif-dev
  # SQLite, beside the cache's index store (bench/cache_index).
  libsqlite3-dev
  # mimalloc beside the engine heap, a GnuTLS client beside the secure
  # transport, libxml2 beside the page-list reader, libexpat beside the RSS
  # client's parser.
  libmimalloc-dev libgnutls28-dev libxml2-dev libexpat1-dev
  # oRTP, measured beside the RTP receiver on the same datagrams.
  libortp-dev
  # Two small browsers, timed from start to a painted page beside the host
  # program on the same page and X server (bench/first_paint).
  netsurf-gtk dillo
)

# Redrawing the UI art (tools/imgpack/imgpack.py art): the buttons' symbols
# are Adwaita's symbolic icons, rendered by librsvg's rsvg-convert.
ART=(adwaita-icon-theme librsvg2-bin)

case "$set_name" in
  run) PACKAGES=("${RUN[@]}") ;;
  test) PACKAGES=("${RUN[@]}" "${TEST[@]}") ;;
  bench) PACKAGES=("${RUN[@]}" "${TEST[@]}" "${BENCH[@]}") ;;
  all) PACKAGES=("${RUN[@]}" "${TEST[@]}" "${BENCH[@]}" "${ART[@]}") ;;
  -h | --help) sed -n '2,14p' "$0"; exit 0 ;;
  *) echo "install-deps: unknown set '$set_name' (run, test, bench or all)" >&2; exit 2 ;;
esac
# With --list the set's packages are printed, one a line, and nothing is
# installed.
if [ "${2:-}" = "--list" ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing (${set_name} set) ${missing[*]}"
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
