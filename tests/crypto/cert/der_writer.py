#!/usr/bin/python3
"""Writes crafted X.509 and WTLS certificates for the certificate tests.

Usage: der_writer.py <output folder>

Every certificate is assembled here byte by byte (a small DER writer) and
signed in raw RSA with keys made by python3-cryptography, so the tests can
hold cases no certificate tool makes: v1 and v3 shapes, short lengths,
GeneralizedTime, OU/DC lists, odd algorithms, critical unknown extensions,
missing NULLs, empty and forged signatures, and WTLS certificates with every
identifier type. Each <name>.der / <name>.wtls comes with <name>.txt holding
"field hex" lines of the values the tests expect.
"""
import hashlib
import os
import sys

from cryptography.hazmat.primitives.asymmetric import rsa, dsa

OUT = sys.argv[1]

# ---------------------------------------------------------------- DER


def length(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def seq(*items):
    return tlv(0x30, b"".join(items))


def set_(*items):
    return tlv(0x31, b"".join(items))


def oid_bytes(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    out = bytes([arcs[0] * 40 + arcs[1]])
    for a in arcs[2:]:
        groups = [a & 0x7F]
        a >>= 7
        while a:
            groups.insert(0, 0x80 | (a & 0x7F))
            a >>= 7
        out += bytes(groups)
    return out


def oid(dotted):
    return tlv(0x06, oid_bytes(dotted))


def integer(value):
    if isinstance(value, bytes):
        return tlv(0x02, value)
    b = value.to_bytes((value.bit_length() + 8) // 8 or 1, "big")
    return tlv(0x02, b)


def unsigned(value):
    """Minimal big-endian bytes of a positive number."""
    return value.to_bytes((value.bit_length() + 7) // 8, "big")


NULL = b"\x05\x00"
MD5_RSA = "1.2.840.113549.1.1.4"
SHA1_RSA = "1.2.840.113549.1.1.5"
MD2_RSA = "1.2.840.113549.1.1.2"
SHA256_RSA = "1.2.840.113549.1.1.11"
RSA_ENC = "1.2.840.113549.1.1.1"
ID_DSA = "1.2.840.10040.4.1"
DIGEST_INFO = {
    "md5": bytes.fromhex("3020300c06082a864886f70d020505000410"),
    "sha1": bytes.fromhex("3021300906052b0e03021a05000414"),
    "sha256": bytes.fromhex("3031300d060960864801650304020105000420"),
}
ALG_HASH = {MD5_RSA: "md5", SHA1_RSA: "sha1", SHA256_RSA: "sha256"}


def alg(dotted, params=NULL):
    return seq(oid(dotted), params)


def name(*attrs):
    """attrs: (oid text or raw oid bytes, value bytes, string tag)."""
    rdns = []
    for a in attrs:
        o = tlv(0x06, a[0]) if isinstance(a[0], bytes) else oid(a[0])
        tag = a[2] if len(a) > 2 else 0x0C
        rdns.append(set_(seq(o, tlv(tag, a[1]))))
    return seq(*rdns)


def utc(text):
    return tlv(0x17, text.encode())


def spki_rsa(key, with_null=True):
    pub = key.public_key().public_numbers()
    body = seq(integer(pub.n), integer(pub.e))
    algid = alg(RSA_ENC) if with_null else seq(oid(RSA_ENC))
    return seq(algid, tlv(0x03, b"\x00" + body))


def ext(dotted, value, critical=None):
    parts = [oid(dotted) if isinstance(dotted, str) else tlv(0x06, dotted)]
    if critical is not None:
        parts.append(tlv(0x01, b"\xff" if critical else b"\x00"))
    parts.append(tlv(0x04, value))
    return seq(*parts)


def extensions(*items):
    return tlv(0xA3, seq(*items))


CA_EXTS = [
    ext("2.5.29.19", seq(tlv(0x01, b"\xff")), True),
    ext("2.5.29.15", tlv(0x03, b"\x01\x06"), True),  # keyCertSign, cRLSign
]


def tbs(serial, sigalg, issuer, not_before, not_after, subject, spki, version=2, exts=None, validity=None):
    parts = []
    if version is not None:
        parts.append(tlv(0xA0, integer(version)))
    parts += [integer(serial), sigalg, issuer, validity or seq(utc(not_before), utc(not_after)), subject, spki]
    if exts is not None:
        parts.append(exts)
    return seq(*parts)


def raw_sign(key, block):
    priv = key.private_numbers()
    n = priv.public_numbers.n
    k = (n.bit_length() + 7) // 8
    return pow(int.from_bytes(block, "big"), priv.d, n).to_bytes(k, "big")


def type1(key, data):
    k = (key.key_size + 7) // 8
    return b"\x00\x01" + b"\xff" * (k - 3 - len(data)) + b"\x00" + data


def pkcs1(key, tbs_bytes, hash_name):
    digest = hashlib.new(hash_name, tbs_bytes).digest()
    return raw_sign(key, type1(key, DIGEST_INFO[hash_name] + digest))


def certificate(tbs_bytes, outer_alg, signature_content):
    return seq(tbs_bytes, outer_alg, tlv(0x03, signature_content))


def signed(key, tbs_bytes, alg_oid=SHA1_RSA):
    sig = pkcs1(key, tbs_bytes, ALG_HASH.get(alg_oid, "sha1"))
    return certificate(tbs_bytes, alg(alg_oid), b"\x00" + sig)


def write(name_, data, fields=None):
    with open(os.path.join(OUT, name_), "wb") as f:
        f.write(data)
    if fields is not None:
        base = name_.rsplit(".", 1)[0]
        with open(os.path.join(OUT, base + ".txt"), "w") as f:
            for k, v in fields.items():
                f.write("%s %s\n" % (k, v.hex() if isinstance(v, bytes) else v.encode().hex()))


# ---------------------------------------------------------------- X.509

NB, NA = "260101000000Z", "361231235900Z"  # valid across the tests' clock
ca_key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
leaf_key = rsa.generate_private_key(public_exponent=3, key_size=1024)
ca_name = name(("2.5.4.6", b"KR", 0x13), ("2.5.4.10", b"Corvane"), ("2.5.4.3", b"Crafted CA"))
leaf_name = name(("2.5.4.6", b"KR", 0x13), ("2.5.4.3", b"leaf.example"))

ca_tbs = tbs(1, alg(SHA1_RSA), ca_name, NB, NA, ca_name, spki_rsa(ca_key), exts=extensions(*CA_EXTS))
write("ca.der", signed(ca_key, ca_tbs))
ca_pub = ca_key.public_key().public_numbers()
with open(os.path.join(OUT, "ca_key.txt"), "w") as f:
    f.write("modulus %s\nexponent %s\n" % (unsigned(ca_pub.n).hex(), unsigned(ca_pub.e).hex()))

# A CA of version 1 (a trust anchor, no extensions) and one whose keyUsage
# lacks keyCertSign.
ca_v1_tbs = tbs(2, alg(SHA1_RSA), ca_name, NB, NA, ca_name, spki_rsa(ca_key), version=None)
write("ca_v1.der", signed(ca_key, ca_v1_tbs))
ca_nosign_tbs = tbs(3, alg(SHA1_RSA), ca_name, NB, NA, ca_name, spki_rsa(ca_key), exts=extensions(
    ext("2.5.29.19", seq(tlv(0x01, b"\xff")), True), ext("2.5.29.15", tlv(0x03, b"\x07\x80"), True)))
write("ca_nosign.der", signed(ca_key, ca_nosign_tbs))
ca_expired_tbs = tbs(4, alg(SHA1_RSA), ca_name, "200101000000Z", "210101000000Z", ca_name, spki_rsa(ca_key),
                     exts=extensions(*CA_EXTS))
write("ca_expired.der", signed(ca_key, ca_expired_tbs))


def leaf(serial, **kw):
    args = dict(serial=serial, sigalg=alg(SHA1_RSA), issuer=ca_name, not_before=NB, not_after=NA,
                subject=leaf_name, spki=spki_rsa(leaf_key), version=2,
                exts=extensions(ext("2.5.29.37", seq(oid("1.3.6.1.5.5.7.3.1")))))
    args.update(kw)
    return tbs(**args)


# Good leaves: v3 with SHA-1, v3 with MD5, v1.
write("leaf_sha1.der", signed(ca_key, leaf(0x10)))
write("leaf_md5.der", signed(ca_key, leaf(0x11, sigalg=alg(MD5_RSA)), MD5_RSA))
write("leaf_v1.der", signed(ca_key, leaf(0x12, version=None, exts=None)))
# The serial keeps its leading zero byte.
write("leaf_serial.der", signed(ca_key, leaf(b"\x00\x80\x01")), {"serial": b"\x00\x80\x01"})

# Names: two OU and one DC in the issuer, serialNumber, a second CN, 2-byte
# OIDs (2.5.4 and 1.2.3), a BMPString value kept as its bytes.
many_name = name(("2.5.4.11", b"Unit One"), ("2.5.4.3", b"First CN"), ("2.5.4.11", b"Unit Two"),
                 ("0.9.2342.19200300.100.1.25", b"example", 0x16), ("2.5.4.5", b"SN-42"),
                 ("2.5.4.3", b"Second CN"), (b"\x55\x04", b"short"), (b"\x2a\x03", b"short too"),
                 ("2.5.4.8", b"\x00S\x00e", 0x1E), ("1.2.840.113549.1.9.1", b"ca@example.org", 0x16))
write("names.der", signed(ca_key, leaf(0x20, issuer=many_name, subject=many_name)),
      {"cn": b"Second CN", "ou0": b"Unit One", "ou1": b"Unit Two", "dc0": b"example", "st": b"\x00S\x00e",
       "email": b"ca@example.org"})

# Validity in GeneralizedTime, also after 2049.
gen = seq(utc(NB), tlv(0x18, b"20361231235900Z"))
write("generalized.der", signed(ca_key, leaf(0x21, validity=gen)))
write("generalized_2050.der", signed(ca_key, leaf(0x2E, validity=seq(utc(NB), tlv(0x18, b"20500101000000Z")))))
write("generalized_9999.der", signed(ca_key, leaf(0x2F, validity=seq(tlv(0x18, b"20260101000000Z"),
                                                                    tlv(0x18, b"99991231235959Z")))))
# Expired and not yet valid.
write("expired.der", signed(ca_key, leaf(0x22, not_before="200101000000Z", not_after="210101000000Z")))
# Algorithms: sha256WithRSA in both places; in the TBS only (the outer
# SHA-1 signature holds); only in the outer signature over a bare digest
# (no DigestInfo), md2 outer; an unknown algorithm without parameters.
write("leaf_sha256.der", signed(ca_key, leaf(0x30, sigalg=alg(SHA256_RSA)), SHA256_RSA))
write("sha256_tbs.der", signed(ca_key, leaf(0x23, sigalg=alg(SHA256_RSA))))
sha256_outer_tbs = leaf(0x24)
write("sha256_outer.der", certificate(sha256_outer_tbs, alg(SHA256_RSA),
                                      b"\x00" + raw_sign(ca_key, type1(ca_key, hashlib.sha256(sha256_outer_tbs).digest()))))
md2_tbs = leaf(0x25, sigalg=alg(MD2_RSA))
write("md2.der", certificate(md2_tbs, alg(MD2_RSA), b"\x00" + b"\x5a" * 128))
write("unknown_noparam.der", signed(ca_key, leaf(0x26, sigalg=seq(oid("1.2.3.4.5")))))
# Extensions: an unknown critical one, the same non-critical, none at all in
# a v3 certificate, an empty extension list.
write("crit_unknown.der", signed(ca_key, leaf(0x27, exts=extensions(ext("1.2.3.4", b"\x05\x00", True)))))
write("noncrit_unknown.der", signed(ca_key, leaf(0x28, exts=extensions(ext("1.2.3.4", b"\x05\x00", False)))))
write("v3_noext.der", signed(ca_key, leaf(0x29, exts=None)))
# rsaEncryption without NULL: the key type is set, the key is not read.
write("rsa_nonull.der", signed(ca_key, leaf(0x2A, spki=spki_rsa(leaf_key, with_null=False))))
# Empty signature BIT STRING; a missing NULL after the outer algorithm.
empty_tbs = leaf(0x2B)
write("empty_sig.der", certificate(empty_tbs, alg(SHA1_RSA), b""))
write("outer_nonull.der", certificate(empty_tbs, seq(oid(SHA1_RSA)), b"\x00" + pkcs1(ca_key, empty_tbs, "sha1")))
# Forgeries with the CA's key: the right SHA-1 digest behind the MD5
# DigestInfo, behind garbage, alone; the block one byte short of padding.
forge_tbs = leaf(0x2C)
d = hashlib.sha1(forge_tbs).digest()
write("forge_wrong_info.der", certificate(forge_tbs, alg(SHA1_RSA),
                                          b"\x00" + raw_sign(ca_key, type1(ca_key, DIGEST_INFO["md5"][:-1] + b"\x14" + d))))
write("forge_garbage.der", certificate(forge_tbs, alg(SHA1_RSA),
                                       b"\x00" + raw_sign(ca_key, type1(ca_key, b"\x01\x02\x03garbage-garbage" + d))))
write("forge_bare.der", certificate(forge_tbs, alg(SHA1_RSA), b"\x00" + raw_sign(ca_key, type1(ca_key, d))))
# Signed by another key than the CA's.
write("other_key.der", signed(leaf_key, leaf(0x2D)))
# A leaf used as the issuer of another leaf.
write("leaf_of_leaf.der", signed(leaf_key, leaf(0x2E, issuer=leaf_name)))

# DSA key: p, q, g with leading zeros dropped, y as encoded.
dsa_key = dsa.generate_private_key(key_size=1024)
pn = dsa_key.parameters().parameter_numbers()
y = dsa_key.public_key().public_numbers().y
dsa_spki = seq(seq(oid(ID_DSA), seq(integer(pn.p), integer(pn.q), integer(pn.g))),
               tlv(0x03, b"\x00" + integer(y)))
write("dsa_leaf.der", signed(ca_key, leaf(0x30, spki=dsa_spki)),
      {"p": unsigned(pn.p), "q": unsigned(pn.q), "g": unsigned(pn.g),
       "y": y.to_bytes((y.bit_length() + 8) // 8, "big")})

# ---------------------------------------------------------------- WTLS

WNB, WNA = 1767225600, 2114380740  # 2026-01-01 .. 2036-12-31


def ident(kind, value=b"", charset=106):
    if kind == 1:
        return bytes([1]) + charset.to_bytes(2, "big") + bytes([len(value)]) + value
    if kind in (2, 255):
        return bytes([kind, len(value)]) + value
    if kind == 254:
        return bytes([254]) + value
    return bytes([kind])


def wtls(issuer, subject, key, signer, nb=WNB, na=WNA, version=1, alg_=2, payload="info"):
    pub = key.public_key().public_numbers()
    e, n = unsigned(pub.e), unsigned(pub.n)
    body = (bytes([version, alg_]) + issuer + nb.to_bytes(4, "big") + na.to_bytes(4, "big") + subject + b"\x02\x00" +
            len(e).to_bytes(2, "big") + e + len(n).to_bytes(2, "big") + n)
    digest = hashlib.sha1(body).digest()
    data = {"info": DIGEST_INFO["sha1"] + digest, "bare": digest, "garbage": b"garbage-garbage" + digest}[payload]
    sig = raw_sign(signer, type1(signer, data))
    return body + len(sig).to_bytes(2, "big") + sig


ca_id = ident(1, b"WTLS CA")
write("w_ca.wtls", wtls(ca_id, ca_id, ca_key, ca_key), {"subject": b"WTLS CA", "modulus": unsigned(ca_pub.n)})
write("w_leaf.wtls", wtls(ca_id, ident(2, b"\x01\x02\x03"), leaf_key, ca_key), {"issuer": b"WTLS CA"})
write("w_leaf_bare.wtls", wtls(ca_id, ident(1, b"bare"), leaf_key, ca_key, payload="bare"))
write("w_leaf_garbage.wtls", wtls(ca_id, ident(1, b"garbage"), leaf_key, ca_key, payload="garbage"))
write("w_leaf_other.wtls", wtls(ca_id, ident(1, b"other"), leaf_key, leaf_key))
write("w_keyhash.wtls", wtls(ident(254, bytes(range(20))), ident(255, seq(set_())), leaf_key, ca_key))
write("w_x509name.wtls", wtls(ident(255, leaf_name), ident(1, b""), leaf_key, ca_key))
write("w_expired_leaf.wtls", wtls(ca_id, ident(1, b"expired"), leaf_key, ca_key, nb=WNB - 1000, na=WNB - 1))
write("w_ca_expired.wtls", wtls(ca_id, ca_id, ca_key, ca_key, nb=WNB - 1000, na=WNB - 1))
# Not parseable: version 2, algorithm 1, a null issuer, Latin-1 text.
write("w_bad_version.wtls", wtls(ca_id, ca_id, ca_key, ca_key, version=2))
write("w_bad_alg.wtls", wtls(ca_id, ca_id, ca_key, ca_key, alg_=1))
write("w_null_issuer.wtls", wtls(ident(0), ca_id, ca_key, ca_key))
write("w_latin1.wtls", wtls(ident(1, b"caf\xe9", charset=4), ca_id, ca_key, ca_key))
