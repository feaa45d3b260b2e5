#!/usr/bin/env bash
# Lays out the device root: the folders the device has and its fonts.
set -euo pipefail
root=${1:?usage: layout-device.sh ROOT [--no-roots]}
roots=1
if [ "${2:-}" = "--no-roots" ]; then roots=0; fi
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
# The trusted roots: the RSA roots of Debian's ca-certificates, in the order
# of their file names, as eir_8000.der onward (145 at most) in each program
# folder's certtrustedca. A root that the browser's certificate reader
# refuses (it knows the RSA signatures with MD2, MD5, SHA-1 and SHA-256,
# not those with SHA-384 or SHA-512) or that does not read is skipped and
# counted; the DigiNotar
# root, withdrawn in 2011, is never taken.
# --no-roots leaves the folders empty (the tests place their own).
bundle=/usr/share/ca-certificates/mozilla
if [ "$roots" = 1 ] && [ -d "$bundle" ]; then
  /usr/bin/python3 - "$bundle" "$root/NANDFlash/CorvaneWM" "$root/Program Files/CorvaneBrowser" \
    "$root/Program Files/corvane_headless" <<'PY'
import os, sys
from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.serialization import Encoding

# md2WithRSAEncryption, md5WithRSAEncryption, sha1WithRSAEncryption,
# sha256WithRSAEncryption.
READABLE = {"1.2.840.113549.1.1.2", "1.2.840.113549.1.1.4", "1.2.840.113549.1.1.5", "1.2.840.113549.1.1.11"}
bundle, programs = sys.argv[1], sys.argv[2:]
number, skipped = 8000, 0
for name in sorted(n for n in os.listdir(bundle) if n.endswith(".crt")):
    if number > 8144:
        break
    try:
        with open(os.path.join(bundle, name), "rb") as f:
            cert = x509.load_pem_x509_certificate(f.read())
        if not isinstance(cert.public_key(), rsa.RSAPublicKey):
            continue
        if "DigiNotar" in cert.subject.rfc4514_string():
            continue
        if cert.signature_algorithm_oid.dotted_string not in READABLE:
            skipped += 1
            continue
        der = cert.public_bytes(Encoding.DER)
    except Exception:
        skipped += 1
        continue
    for program in programs:
        with open(os.path.join(program, "security", "certtrustedca", "eir_%d.der" % number), "wb") as out:
            out.write(der)
    number += 1
print("layout-device: %d trusted roots, %d skipped" % (number - 8000, skipped), file=sys.stderr)
PY
fi
