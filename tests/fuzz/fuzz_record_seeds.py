#!/usr/bin/python3
"""Writes the seeds of fuzz_record_tls and fuzz_record_wtls: records sealed
with the harness's fixed keys (RC4 and HMAC-SHA-1, kCipherKey and kMacKey
of fuzz_record_layer.cpp), each carrying "sealed by the peer", and the same
streams with an unsealed record among them.

Usage: fuzz_record_seeds.py SEEDS_DIR   (writes SEEDS_DIR/fuzz_record_tls/*
and SEEDS_DIR/fuzz_record_wtls/*)"""
import hashlib
import hmac
import os
import struct
import sys

CIPHER_KEY = bytes(range(0x10, 0x20))
MAC_KEY = bytes(range(0x20, 0x34))
SEALED = b"sealed by the peer"


class Rc4:
    def __init__(self, key):
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 0xFF
            s[i], s[j] = s[j], s[i]
        self.s, self.i, self.j = s, 0, 0

    def crypt(self, data):
        out = bytearray()
        s = self.s
        for b in data:
            self.i = (self.i + 1) & 0xFF
            self.j = (self.j + s[self.i]) & 0xFF
            s[self.i], s[self.j] = s[self.j], s[self.i]
            out.append(b ^ s[(s[self.i] + s[self.j]) & 0xFF])
        return bytes(out)


def tls_records(n):
    rc4 = Rc4(CIPHER_KEY)
    out = []
    for seq in range(n):
        mac = hmac.new(MAC_KEY, struct.pack(">QB2sH", seq, 23, b"\x03\x01", len(SEALED)) + SEALED,
                       hashlib.sha1).digest()
        body = rc4.crypt(SEALED + mac)
        out.append(b"\x17\x03\x01" + struct.pack(">H", len(body)) + body)
    return out


def wtls_records(n):
    rc4 = Rc4(CIPHER_KEY)
    out = []
    for seq in range(n):
        mac = hmac.new(MAC_KEY, struct.pack(">HBH", seq, 4 | 0xE0, len(SEALED)) + SEALED, hashlib.sha1).digest()
        body = rc4.crypt(SEALED + mac)
        out.append(bytes([0xE4]) + struct.pack(">HH", seq, len(body)) + body)
    return out


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    root = sys.argv[1]
    forged = b"FORGED-PLAINTEXT"
    tls = tls_records(3)
    folder = os.path.join(root, "fuzz_record_tls")
    write(folder, "sealed", b"".join(tls))
    write(folder, "unsealed_between", tls[0] + b"\x17\x03\x01" + struct.pack(">H", len(forged)) + forged + tls[1])
    write(folder, "alert_after", tls[0] + b"\x15\x03\x01\x00\x02\x01\x00")
    wtls = wtls_records(3)
    folder = os.path.join(root, "fuzz_record_wtls")
    write(folder, "sealed", b"".join(wtls))
    write(folder, "unencrypted_between", wtls[0] + b"\xc4\x00\x01" + struct.pack(">H", len(forged)) + forged + wtls[1])


if __name__ == "__main__":
    main()
