#!/usr/bin/python3
"""A scripted SSL 2.0 server for the SSL 2.0 handshake tests, computing
every formula on its own: the master key decrypted with the private key
(Python integers), KEY-MATERIAL with hashlib.md5, RC4_128_WITH_MD5 and
DES_192_EDE3_CBC_WITH_MD5 with python3-cryptography, and the SSL 2.0 record
rules (2- and 3-byte headers, MAC first, MD5 over write key, data, padding
and the 32-bit sequence number). No Debian package serves SSL 2.0.

Usage: ssl2_peer.py JOB.json
       ssl2_peer.py --key-material MASTER CHALLENGE CONNECTION-ID LENGTH
       (hex in, KEY-MATERIAL out as hex: the derivation tests' reference)
       ssl2_peer.py --key-block KEY.pem ENCRYPTED
       (hex in: the encrypted key block of a CLIENT-MASTER-KEY opened with
       the PEM private key, its PKCS #1 block out as hex, padding included)
The job: {"cert": hex DER of the server certificate,
          "key": PEM of its RSA private key,
          "kinds": ["0700c0", ...] (CIPHER-SPECS of the SERVER-HELLO, in
          the server's order; the first the client names in its
          CLIENT-MASTER-KEY is used),
          "certType": 1, "serverVersion": "0002" (SERVER-HELLO fields),
          "connectionId": 16 (its length),
          "badVerify": true (SERVER-VERIFY's challenge differs in its last
          byte),
          "body": text of the page, "bodyBytes": n (a page of n bytes
          made from a seed instead), "recordSize": n (the page's records
          hold at most n bytes of data)}
Prints "port N", then one line per event: "hello <version> <cipher specs>
<session id length> <challenge length>", "master_key <kind> <clear key
length> <encrypted key length> <key arg length> <master key length>",
"key_material <bytes>", "client_finished ok|bad", "request <first line>",
"bad_mac", "eof", "done"."""
import hashlib
import json
import os
import socket
import struct
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives import serialization  # noqa: E402

from handshake_peer import cipher_of, i2b, out, rsa_raw_decrypt  # noqa: E402

# kind: (cipher, key length, key argument length, block size)
KINDS = {
    "010080": ("rc4", 16, 0, 0),
    "0700c0": ("3des", 24, 8, 8),
}
MAC_LENGTH = 16


def key_material(master, challenge, connection_id, n):
    blocks = b""
    i = 0
    while len(blocks) < n:
        blocks += hashlib.md5(master + str(i).encode() + challenge + connection_id).digest()
        i += 1
    return blocks[:n]


class Side:
    """One direction: its cipher, its key (also its MAC secret) and its
    sequence number, which counts every record since the first."""

    def __init__(self):
        self.cipher = None
        self.key = None
        self.seq = 0
        self.block = 0

    def mac(self, data, padding):
        return hashlib.md5(self.key + data + padding + struct.pack(">I", self.seq & 0xFFFFFFFF)).digest()


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.inbuf = b""
        self.read = Side()
        self.write = Side()

    def recv_record(self):
        """The data of the client's next record, or None at its close or on
        a wrong MAC."""
        while True:
            if len(self.inbuf) >= 3 or (len(self.inbuf) >= 2 and self.inbuf[0] & 0x80):
                if self.inbuf[0] & 0x80:
                    head, n, pad = 2, ((self.inbuf[0] & 0x7F) << 8) | self.inbuf[1], 0
                else:
                    head, n, pad = 3, ((self.inbuf[0] & 0x3F) << 8) | self.inbuf[1], self.inbuf[2]
                if len(self.inbuf) >= head + n:
                    body = self.inbuf[head:head + n]
                    self.inbuf = self.inbuf[head + n:]
                    break
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.inbuf += chunk
        d = self.read
        if d.cipher is not None:
            plain = d.cipher.update(body)
            if pad > len(plain) - MAC_LENGTH:
                out("bad_padding")
                return None
            mac, data, padding = plain[:MAC_LENGTH], plain[MAC_LENGTH:len(plain) - pad], plain[len(plain) - pad:]
            if d.mac(data, padding) != mac:
                out("bad_mac")
                return None
            body = data
        d.seq += 1
        return body

    def send_record(self, data):
        d = self.write
        if d.cipher is None:
            body, pad = data, 0
        else:
            # As few padding bytes as fill the last block: none when the
            # MAC and data fill it already (then a 2-byte header).
            pad = -(MAC_LENGTH + len(data)) % d.block if d.block else 0
            padding = os.urandom(pad)
            body = d.cipher.update(d.mac(data, padding) + data + padding)
        n = len(body)
        if pad:
            head = bytes([(n >> 8) & 0x3F, n & 0xFF, pad])
        else:
            head = bytes([0x80 | (n >> 8), n & 0xFF])
        d.seq += 1
        self.sock.sendall(head + body)


def page(job):
    if "bodyBytes" in job:
        seed = hashlib.sha256(b"ssl2 page").digest()
        data = b""
        while len(data) < job["bodyBytes"]:
            seed = hashlib.sha256(seed).digest()
            data += seed.hex().encode()
        return data[:job["bodyBytes"]]
    return job.get("body", "hello").encode()


def serve(sock, job):
    c = Conn(sock)
    key = serialization.load_pem_private_key(job["key"].encode(), password=None)
    hello = c.recv_record()
    if not hello or hello[0] != 1:
        out("eof")
        return
    version = hello[1:3]
    specs_len, sid_len, ch_len = struct.unpack(">HHH", hello[3:9])
    specs = hello[9:9 + specs_len]
    challenge = hello[9 + specs_len + sid_len:9 + specs_len + sid_len + ch_len]
    out("hello %s %s %d %d" % (version.hex(), specs.hex(), sid_len, len(challenge)))

    cert = bytes.fromhex(job["cert"])
    kinds = b"".join(bytes.fromhex(k) for k in job.get("kinds", ["010080"]))
    connection_id = os.urandom(job.get("connectionId", 16))
    c.send_record(bytes([4, 0, job.get("certType", 1)]) + bytes.fromhex(job.get("serverVersion", "0002")) +
                  struct.pack(">HHH", len(cert), len(kinds), len(connection_id)) + cert + kinds + connection_id)

    cmk = c.recv_record()
    if not cmk or cmk[0] != 2:
        out("eof")
        return
    kind = cmk[1:4].hex()
    clear_len, enc_len, arg_len = struct.unpack(">HHH", cmk[4:10])
    clear = cmk[10:10 + clear_len]
    encrypted = cmk[10 + clear_len:10 + clear_len + enc_len]
    key_arg = cmk[10 + clear_len + enc_len:10 + clear_len + enc_len + arg_len]
    secret = rsa_raw_decrypt(key, encrypted)
    if secret is None or kind not in KINDS:
        out("bad_master_key %s" % kind)
        return
    master = clear + secret
    out("master_key %s %d %d %d %d" % (kind, clear_len, enc_len, arg_len, len(master)))
    cipher, key_length, iv_length, block = KINDS[kind]
    if len(master) != key_length or arg_len != iv_length:
        out("bad_master_key %s" % kind)
        return
    material = key_material(master, challenge, connection_id, 2 * key_length)
    out("key_material %d" % len(material))
    # The first half is the server's write key, the second the client's.
    server_key, client_key = material[:key_length], material[key_length:]
    c.write.cipher = cipher_of(cipher, server_key, key_arg, True)
    c.write.key, c.write.block = server_key, block
    c.read.cipher = cipher_of(cipher, client_key, key_arg, False)
    c.read.key, c.read.block = client_key, block

    verify = challenge
    if job.get("badVerify"):
        verify = challenge[:-1] + bytes([challenge[-1] ^ 1])
    c.send_record(b"\x05" + verify)
    finished = c.recv_record()
    if finished is None:
        out("eof")
        return
    out("client_finished %s" % ("ok" if finished == b"\x03" + connection_id else "bad"))
    c.send_record(b"\x06" + os.urandom(16))

    request = b""
    while b"\r\n\r\n" not in request:
        data = c.recv_record()
        if data is None:
            out("eof")
            return
        request += data
    out("request %s" % request.split(b"\r\n")[0].decode())
    body = page(job)
    response = b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body
    size = job.get("recordSize", 8000)
    for i in range(0, len(response), size):
        c.send_record(response[i:i + size])
    out("done")


def main():
    if sys.argv[1] == "--key-material":
        master, challenge, connection_id = (bytes.fromhex(a) for a in sys.argv[2:5])
        print(key_material(master, challenge, connection_id, int(sys.argv[5])).hex())
        return
    if sys.argv[1] == "--key-block":
        with open(sys.argv[2], "rb") as f:
            numbers = serialization.load_pem_private_key(f.read(), password=None).private_numbers()
        n, d = numbers.public_numbers.n, numbers.d
        block = pow(int.from_bytes(bytes.fromhex(sys.argv[3]), "big"), d, n)
        print(i2b(block, (n.bit_length() + 7) // 8).hex())
        return
    with open(sys.argv[1]) as f:
        job = json.load(f)
    # One connection, then the server ends.
    with socket.create_server(("127.0.0.1", 0)) as listener:
        out("port %d" % listener.getsockname()[1])
        conn = listener.accept()[0]
    with conn:
        conn.settimeout(20)
        try:
            serve(conn, job)
        except (OSError, ValueError, IndexError, struct.error) as e:
            out("eof %s" % type(e).__name__)


if __name__ == "__main__":
    main()
