#!/usr/bin/python3
"""Independent answers for the digest tests.

  reference.py digests            hex messages on stdin, one per line; prints
                                  "md5 sha1 sha256 sha0" per message
  reference.py hmac ALG KEY DATA  HMAC (hashlib name, hex key and data)
  reference.py phash ALG SECRET SEED LENGTH
                                  TLS P_hash (RFC 2246) of hex secret and seed
  reference.py prf SECRET LABEL SEED LENGTH
                                  TLS 1.0 PRF: P_MD5 xor P_SHA1 over the halves
  reference.py zeros ALG COUNT    digest of COUNT zero bytes

SHA-0 (FIPS 180, 1993) is written out here; the same code with the schedule
rotation switched on must give hashlib's SHA-1, which is checked for every
message as a test of this implementation itself.
"""
import hashlib
import hmac
import struct
import sys


def sha160(message, rotate):
    def rotl(x, n):
        return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF

    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
    length = len(message) * 8
    data = message + b"\x80" + b"\x00" * ((55 - len(message)) % 64) + struct.pack(">Q", length)
    for off in range(0, len(data), 64):
        w = list(struct.unpack(">16I", data[off:off + 64]))
        for t in range(16, 80):
            x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16]
            w.append(rotl(x, 1) if rotate else x)
        a, b, c, d, e = h
        for t in range(80):
            if t < 20:
                f, k = (b & c) | (~b & d), 0x5A827999
            elif t < 40:
                f, k = b ^ c ^ d, 0x6ED9EBA1
            elif t < 60:
                f, k = (b & c) | (b & d) | (c & d), 0x8F1BBCDC
            else:
                f, k = b ^ c ^ d, 0xCA62C1D6
            a, b, c, d, e = (rotl(a, 5) + f + e + k + w[t]) & 0xFFFFFFFF, a, rotl(b, 30), c, d
        h = [(x + y) & 0xFFFFFFFF for x, y in zip(h, [a, b, c, d, e])]
    return struct.pack(">5I", *h).hex()


def p_hash(name, secret, seed, length):
    out = b""
    a = seed
    while len(out) < length:
        a = hmac.new(secret, a, name).digest()
        out += hmac.new(secret, a + seed, name).digest()
    return out[:length]


def main(argv):
    mode = argv[1]
    if mode == "digests":
        for line in sys.stdin:
            message = bytes.fromhex(line.strip())
            if sha160(message, True) != hashlib.sha1(message).hexdigest():
                sys.exit("reference SHA-0/SHA-1 code is broken")
            print(hashlib.md5(message).hexdigest(), hashlib.sha1(message).hexdigest(),
                  hashlib.sha256(message).hexdigest(), sha160(message, False))
    elif mode == "hmac":
        print(hmac.new(bytes.fromhex(argv[3]), bytes.fromhex(argv[4]), argv[2]).hexdigest())
    elif mode == "phash":
        print(p_hash(argv[2], bytes.fromhex(argv[3]), bytes.fromhex(argv[4]), int(argv[5])).hex())
    elif mode == "prf":
        secret = bytes.fromhex(argv[2])
        seed = argv[3].encode() + bytes.fromhex(argv[4])
        length = int(argv[5])
        half = (len(secret) + 1) // 2
        md5 = p_hash("md5", secret[:half], seed, length)
        sha1 = p_hash("sha1", secret[len(secret) - half:], seed, length)
        print(bytes(x ^ y for x, y in zip(md5, sha1)).hex())
    elif mode == "zeros":
        h = hashlib.new(argv[2])
        count = int(argv[3])
        piece = bytes(1 << 20)
        while count >= len(piece):
            h.update(piece)
            count -= len(piece)
        h.update(bytes(count))
        print(h.hexdigest())
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv)
