#!/usr/bin/python3
# An independent SSL 3.0 / TLS 1.0 key derivation for the derivation and
# suite tests, written from the SSL 3.0 text and RFC 2246 with hashlib and
# hmac, and the bulk ciphers of python3-cryptography. Reads one command a
# line from the file named on the command line (words separated by spaces,
# byte strings in hexadecimal) and prints one hexadecimal answer a line.
#
#   phash md5|sha1 SECRET SEED LENGTH       P_hash of RFC 2246, section 5
#   prf SECRET LABEL SEED LENGTH            PRF (LABEL as hex bytes too)
#   tls_master PRE CR SR                    48 bytes
#   tls_keyblock MASTER CR SR LENGTH
#   tls_export KEY|- LABEL CR SR LENGTH     KEY "-" is the empty secret
#   tls_finished TRANSCRIPT MASTER LABEL    12 bytes
#   ssl3_master PRE CR SR                   48 bytes
#   ssl3_keyblock MASTER CR SR LENGTH
#   ssl3_export_md5 FIRST|- SECOND THIRD
#   ssl3_finished TRANSCRIPT MASTER SENDER|-
#   encrypt rc4|des|3des KEY IV|- DATA      CBC for the DES family
import hashlib
import hmac
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def p_hash(name, secret, seed, length):
    out = b""
    a = hmac.new(secret, seed, name).digest()
    while len(out) < length:
        out += hmac.new(secret, a + seed, name).digest()
        a = hmac.new(secret, a, name).digest()
    return out[:length]


def prf(secret, label, seed, length):
    half = (len(secret) + 1) // 2
    s1 = secret[:half]
    s2 = secret[len(secret) - half:]
    md5 = p_hash("md5", s1, label + seed, length)
    sha = p_hash("sha1", s2, label + seed, length)
    return bytes(x ^ y for x, y in zip(md5, sha))


def ssl3_blocks(secret, r1, r2, length):
    out = b""
    i = 1
    while len(out) < length:
        salt = bytes([0x40 + i]) * i
        inner = hashlib.sha1(salt + secret + r1 + r2).digest()
        out += hashlib.md5(secret + inner).digest()
        i += 1
    return out[:length]


def ssl3_finished(transcript, master, sender):
    md5_inner = hashlib.md5(transcript + sender + master + b"\x36" * 48).digest()
    md5 = hashlib.md5(master + b"\x5c" * 48 + md5_inner).digest()
    sha_inner = hashlib.sha1(transcript + sender + master + b"\x36" * 40).digest()
    sha = hashlib.sha1(master + b"\x5c" * 40 + sha_inner).digest()
    return md5 + sha


def tls_finished(transcript, master, label):
    return prf(master, label, hashlib.md5(transcript).digest() + hashlib.sha1(transcript).digest(), 12)


def encrypt(kind, key, iv, data):
    if kind == "rc4":
        enc = Cipher(algorithms.ARC4(key), None).encryptor()
    elif kind in ("des", "3des"):
        # A single DES key is triple DES with three equal keys.
        enc = Cipher(algorithms.TripleDES(key if kind == "3des" else key * 3), modes.CBC(iv)).encryptor()
    else:
        raise ValueError(kind)
    return enc.update(data) + enc.finalize()


def hx(word):
    return b"" if word == "-" else bytes.fromhex(word)


def run(words):
    op, a = words[0], words[1:]
    if op == "phash":
        return p_hash(a[0], hx(a[1]), hx(a[2]), int(a[3]))
    if op == "prf":
        return prf(hx(a[0]), hx(a[1]), hx(a[2]), int(a[3]))
    if op == "tls_master":
        return prf(hx(a[0]), b"master secret", hx(a[1]) + hx(a[2]), 48)
    if op == "tls_keyblock":
        return prf(hx(a[0]), b"key expansion", hx(a[2]) + hx(a[1]), int(a[3]))
    if op == "tls_export":
        return prf(hx(a[0]), hx(a[1]), hx(a[2]) + hx(a[3]), int(a[4]))
    if op == "tls_finished":
        return tls_finished(hx(a[0]), hx(a[1]), hx(a[2]))
    if op == "ssl3_master":
        return ssl3_blocks(hx(a[0]), hx(a[1]), hx(a[2]), 48)
    if op == "ssl3_keyblock":
        return ssl3_blocks(hx(a[0]), hx(a[2]), hx(a[1]), int(a[3]))
    if op == "ssl3_export_md5":
        return hashlib.md5(hx(a[0]) + hx(a[1]) + hx(a[2])).digest()
    if op == "ssl3_finished":
        return ssl3_finished(hx(a[0]), hx(a[1]), hx(a[2]))
    if op == "encrypt":
        return encrypt(a[0], hx(a[1]), hx(a[2]), hx(a[3]))
    raise ValueError(op)


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            words = line.split()
            if words:
                print(run(words).hex())


if __name__ == "__main__":
    main()
