#!/usr/bin/python3
"""Records of SSL 2.0, SSL 3.0, TLS 1.0 and WTLS made independently of the
library under test: MACs with hashlib and hmac, DES, triple DES and RC4
with python3-cryptography, RC5-32 (for WTLS) written here from RFC 2040
and checked against its test vectors before anything is made.

Usage: record_golden.py JOB.json
   or: record_golden.py --serve FOLDER (jobs FOLDER/0.json, 1.json, ... in
       turn, each followed by a line "end N", until FOLDER is removed)
The job: {"version": "ssl2" | "ssl3" | "tls1" | "wtls",
           "cipher": "rc4" | "des" | "3des" | "rc5", "key": hex, "iv": hex,
           "rounds": 16, "recordIv": bool (WTLS: a fresh IV per record),
           "mac": "md5" | "sha1", "macKey": hex,
           "records": [{"type": n, "data": hex}, ...]}
Prints one sealed record per line, in hex, sequence numbers from 0 (a
change cipher job record sets its direction back to 0)."""
import hashlib
import hmac
import json
import os
import sys
import time
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

MASK = 0xFFFFFFFF


def rotl(v, n):
    n &= 31
    return ((v << n) | (v >> (32 - n))) & MASK if n else v


def rotr(v, n):
    n &= 31
    return ((v >> n) | (v << (32 - n))) & MASK if n else v


class Rc5:
    def __init__(self, key, rounds):
        self.r = rounds
        t = 2 * rounds + 2
        c = max(1, (len(key) + 3) // 4)
        L = [0] * c
        for i in range(len(key) - 1, -1, -1):
            L[i // 4] = ((L[i // 4] << 8) + key[i]) & MASK
        S = [0] * t
        S[0] = 0xB7E15163
        for i in range(1, t):
            S[i] = (S[i - 1] + 0x9E3779B9) & MASK
        A = B = i = j = 0
        for _ in range(3 * max(t, c)):
            A = S[i] = rotl((S[i] + A + B) & MASK, 3)
            B = L[j] = rotl((L[j] + A + B) & MASK, (A + B) & 31)
            i = (i + 1) % t
            j = (j + 1) % c
        self.S = S

    def encrypt_block(self, b):
        A = int.from_bytes(b[:4], "little")
        B = int.from_bytes(b[4:], "little")
        A = (A + self.S[0]) & MASK
        B = (B + self.S[1]) & MASK
        for i in range(1, self.r + 1):
            A = (rotl(A ^ B, B) + self.S[2 * i]) & MASK
            B = (rotl(B ^ A, A) + self.S[2 * i + 1]) & MASK
        return A.to_bytes(4, "little") + B.to_bytes(4, "little")

    def decrypt_block(self, b):
        A = int.from_bytes(b[:4], "little")
        B = int.from_bytes(b[4:], "little")
        for i in range(self.r, 0, -1):
            B = rotr((B - self.S[2 * i + 1]) & MASK, A) ^ A
            A = rotr((A - self.S[2 * i]) & MASK, B) ^ B
        B = (B - self.S[1]) & MASK
        A = (A - self.S[0]) & MASK
        return A.to_bytes(4, "little") + B.to_bytes(4, "little")


def rc5_cbc(key, rounds, iv, data):
    c = Rc5(key, rounds)
    out = b""
    prev = iv
    for k in range(0, len(data), 8):
        blk = bytes(x ^ y for x, y in zip(data[k:k + 8], prev))
        prev = c.encrypt_block(blk)
        out += prev
    return out


# RFC 2040, section 8: RC5-CBC with 32-bit words.
RFC2040 = [
    (8, "00", "0000000000000000", "0000000000000000", "dcfe098577eca5ff"),
    (8, "00", "0102030405060708", "1020304050607080", "9646fb77638f9ca8"),
    (12, "00", "0102030405060708", "1020304050607080", "b2b3209db6594da4"),
    (16, "00", "0102030405060708", "1020304050607080", "545f7f32a5fc3836"),
    (8, "01020304", "0000000000000000", "ffffffffffffffff", "8285e7c1b5bc7402"),
    (16, "01020304", "0000000000000000", "ffffffffffffffff", "cf270ef9717ff7c4"),
    (16, "0102030405060708", "0102030405060708", "1020304050607080", "5ba0ca6bbe7f5fad"),
    (16, "01020304050607081020304050607080", "0102030405060708", "1020304050607080", "dad6bda9dfe8f7e8"),
]


def check_rc5():
    for r, k, iv, p, c in RFC2040:
        got = rc5_cbc(bytes.fromhex(k), r, bytes.fromhex(iv), bytes.fromhex(p))
        if got.hex() != c:
            sys.exit("RC5 does not match RFC 2040: %d %s %s" % (r, k, got.hex()))
        back = Rc5(bytes.fromhex(k), r).decrypt_block(got)
        if bytes(x ^ y for x, y in zip(back, bytes.fromhex(iv))).hex() != p:
            sys.exit("RC5 decryption does not match RFC 2040")


class Stream:
    """One direction's cipher, its chain kept from record to record."""

    def __init__(self, job):
        self.kind = job["cipher"]
        self.key = bytes.fromhex(job.get("key", ""))
        self.iv = bytes.fromhex(job.get("iv", ""))
        self.rounds = job.get("rounds", 16)
        self.record_iv = job.get("recordIv", False)
        if self.kind == "rc4":
            self.enc = Cipher(algorithms.ARC4(self.key), mode=None).encryptor()
        elif self.kind in ("des", "3des"):
            self.enc = Cipher(algorithms.TripleDES(self.key), modes.CBC(self.iv)).encryptor()
        elif self.kind == "rc5":
            self.enc = None
            self.chain = self.iv
        self.block = 0 if self.kind == "rc4" else 8

    def encrypt(self, data, seq):
        if self.kind == "rc5":
            if self.record_iv:
                iv = bytes(self.iv[i] ^ (seq[7] if i & 1 else seq[6]) for i in range(8))
                return rc5_cbc(self.key, self.rounds, iv, data)
            out = rc5_cbc(self.key, self.rounds, self.chain, data)
            self.chain = out[-8:]
            return out
        return self.enc.update(data)


def digest(name):
    return hashlib.md5 if name == "md5" else hashlib.sha1


def seal(job, stream, seq_number, rtype, data):
    version = job["version"]
    hname = job["mac"]
    h = digest(hname)
    mac_len = h().digest_size
    secret = bytes.fromhex(job["macKey"])
    seq = seq_number.to_bytes(8, "big")
    B = stream.block
    n = len(data)
    if version == "ssl3":
        P = (48 // mac_len) * mac_len
        inner = h(secret + b"\x36" * P + seq + bytes([rtype]) + n.to_bytes(2, "big") + data).digest()
        mac = h(secret + b"\x5c" * P + inner).digest()
        body = data + mac
        if B:
            k = B - (len(body) % B)
            body += b"\x00" * (k - 1) + bytes([k - 1])
        return bytes([rtype, 3, 0]) + len(body).to_bytes(2, "big") + stream.encrypt(body, seq)
    if version == "tls1":
        mac = hmac.new(secret, seq + bytes([rtype, 3, 1]) + n.to_bytes(2, "big") + data, h).digest()
        body = data + mac
        if B:
            p = B - ((len(body) + 1) % B)
            body += bytes([p]) * (p + 1)
        return bytes([rtype, 3, 1]) + len(body).to_bytes(2, "big") + stream.encrypt(body, seq)
    if version == "wtls":
        mac = hmac.new(secret, seq[6:8] + bytes([rtype | 0xE0]) + n.to_bytes(2, "big") + data, h).digest()
        body = data + mac
        if B:
            p = B - ((len(body) + 1) % B)
            body += bytes([p]) * (p + 1)
        return bytes([rtype | 0xE0]) + seq[6:8] + len(body).to_bytes(2, "big") + stream.encrypt(body, seq)
    if version == "ssl2":
        pad = B - ((mac_len + n) % B) if B else 0
        mac = h(secret + data + b"\x00" * pad + seq[4:8]).digest()
        body = stream.encrypt(mac + data + b"\x00" * pad, seq)
        L = len(body)
        if pad:
            return bytes([(L >> 8) & 0x3F, L & 0xFF, pad]) + body
        return bytes([0x80 | ((L >> 8) & 0x7F), L & 0xFF]) + body
    sys.exit("unknown version " + version)


def run(job):
    stream = Stream(job)
    ccs = 1 if job["version"] == "wtls" else 20
    seq = 0
    for r in job["records"]:
        print(seal(job, stream, seq, r["type"], bytes.fromhex(r["data"])).hex())
        seq += 1
        if r["type"] == ccs:
            seq = 0


def serve(folder):
    """Jobs FOLDER/0.json, FOLDER/1.json, ... as they appear, each answered
    by its records and a line "end N"; stops when FOLDER goes."""
    n = 0
    while os.path.isdir(folder):
        path = os.path.join(folder, "%d.json" % n)
        if not os.path.exists(path):
            time.sleep(0.005)
            continue
        with open(path) as f:
            run(json.load(f))
        print("end %d" % n, flush=True)
        os.remove(path)
        n += 1


def main():
    check_rc5()
    if sys.argv[1] == "--serve":
        serve(sys.argv[2])
        return
    with open(sys.argv[1]) as f:
        run(json.load(f))


if __name__ == "__main__":
    main()
