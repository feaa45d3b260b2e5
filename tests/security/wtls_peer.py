#!/usr/bin/python3
"""A scripted WTLS server for the WTLS handshake tests, computing every
formula on its own: the RSA key exchange with Python integers, the WTLS
pre-master secret (the client's 20 bytes and the server's public key),
P_hash with hmac over the suite's MAC hash for the master secret, the key
blocks of both directions (renewed every 2^key_refresh records) and the
Finished verify data, HMAC record MACs over the 16-bit sequence numbers,
RC5-CBC with 16 rounds (record_golden.py, checked against RFC 2040 before
anything is served) with its per-record IV, and DES and triple DES with
python3-cryptography. No Debian package serves WTLS.

Usage: wtls_peer.py JOB.json
       wtls_peer.py --certs DIR   (writes WTLS certificates made with the
       certificate tests' der_writer.py: ca.wtls and ca2.wtls, two
       self-signed authorities, leaf.wtls signed by the first, leaf.key,
       the leaf's private key in PEM, and keyids.txt, the SHA-1 of each
       authority's modulus, one a line)
The job: {"key": PEM of the server's RSA private key,
          "certs": [[format, hex], ...] (the Certificate's entries) or
          "bareKey": true (a ServerKeyExchange with the key instead),
          "bulk": 3, "mac": 3 (the cipher suite named), "keyRefresh": 3,
          "clientKeyId": 0, "sequenceMode": 2, "compression": 0,
          "bodies": {"<type>": hex} (the body of that server message
          replaced), "pack": true (the server's first flight in one
          record), "badFinished": true (the server's verify data differs
          in its last byte),
          "echo": n (n records are read and each answered with "re:" and
          its data, in a record of its own) or else one HTTP request is
          answered with "body" in records of at most "recordSize" bytes,
          after an unencrypted data record when "forge" is true}
Prints "port N", then one line per event: "hello <version> <client random
length> <session id length> <client_key_ids> <trusted_key_ids>
<cipher_suites> <compression_methods> <sequence mode> <key refresh>" (the
lists in hex with their lengths), "key_exchange <encrypted length>
<secret length> <secret's first byte in hex>", "client_finished ok|bad",
"refresh read|write <sequence>", "echo <n>", "request <first line>",
"bad_mac", "bad_padding", "bad_sequence", "eof", "done"."""
import hashlib
import hmac
import json
import os
import socket
import struct
import sys
import time
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives import serialization  # noqa: E402

from handshake_peer import RecordStream, cipher_of, out, p_hash, rsa_raw_decrypt  # noqa: E402
from record_golden import Rc5, check_rc5  # noqa: E402

# bulk code: (cipher, key length, IV length); all have 8-byte blocks. RC5
# takes a fresh IV per record (the stored IV XOR the sequence number), the
# DES family keeps its chain from record to record.
BULK = {3: ("rc5", 16, 8), 5: ("des", 8, 8), 6: ("3des", 24, 8)}
MACS = {3: "sha1", 7: "md5"}
BLOCK = 8


def minimal(n):
    return n.to_bytes((n.bit_length() + 7) // 8, "big")


class Rc5Cbc:
    def __init__(self, key, iv):
        self.rc5 = Rc5(key, 16)
        self.iv = iv

    def record_iv(self, seq):
        return bytes(self.iv[i] ^ ((seq >> 8) & 0xFF if i % 2 == 0 else seq & 0xFF) for i in range(8))

    def encrypt(self, data, seq):
        prev = self.record_iv(seq)
        result = b""
        for k in range(0, len(data), 8):
            prev = self.rc5.encrypt_block(bytes(x ^ y for x, y in zip(data[k:k + 8], prev)))
            result += prev
        return result

    def decrypt(self, data, seq):
        prev = self.record_iv(seq)
        result = b""
        for k in range(0, len(data), 8):
            block = data[k:k + 8]
            result += bytes(x ^ y for x, y in zip(self.rc5.decrypt_block(block), prev))
            prev = block
        return result


class DesChain:
    def __init__(self, kind, key, iv):
        self.enc = cipher_of(kind, key, iv, True)
        self.dec = cipher_of(kind, key, iv, False)

    def encrypt(self, data, seq):
        return self.enc.update(data)

    def decrypt(self, data, seq):
        return self.dec.update(data)


class Direction:
    def __init__(self, label):
        self.label = label
        self.seq = 0
        self.cipher = None
        self.mac_key = None
        self.active = False


class Conn(RecordStream):
    def __init__(self, sock, job):
        super().__init__(sock, job)
        self.read = Direction(b"client expansion")
        self.write = Direction(b"server expansion")
        self.transcript = b""
        self.handshake_in = b""
        self.hash = None
        self.master = None
        self.cr = self.sr = None
        self.cipher = None
        self.interval = 0

    def derive(self, d, seq):
        kind, key_len, iv_len = BULK[self.job.get("bulk", 3)]
        mac_len = hashlib.new(self.hash).digest_size
        block = p_hash(self.hash, self.master, d.label + struct.pack(">H", seq & 0xFFFF) + self.sr + self.cr,
                       mac_len + key_len + iv_len)
        d.mac_key = block[:mac_len]
        key = block[mac_len:mac_len + key_len]
        iv = block[mac_len + key_len:]
        d.cipher = Rc5Cbc(key, iv) if kind == "rc5" else DesChain(kind, key, iv)

    def refresh_due(self, d):
        return self.interval and d.seq & 0xFFFF and (d.seq & 0xFFFF) % self.interval == 0

    def mac(self, d, ctype, data):
        head = struct.pack(">HBH", d.seq & 0xFFFF, ctype | 0xE0, len(data))
        return hmac.new(d.mac_key, head + data, self.hash).digest()

    def send_record(self, ctype, data, flush=True):
        d = self.write
        flags = 0xC0
        if d.active:
            if self.refresh_due(d):
                self.derive(d, d.seq)
                out("refresh write %d" % d.seq)
            body = data + self.mac(d, ctype, data)
            p = BLOCK - (len(body) + 1) % BLOCK
            body = d.cipher.encrypt(body + bytes([p]) * (p + 1), d.seq)
            flags |= 0x20
        else:
            body = data
        record = bytes([flags | ctype]) + struct.pack(">HH", d.seq & 0xFFFF, len(body)) + body
        d.seq += 1
        if ctype == 1:
            d.seq = 0
        self.sock.sendall(record)

    def recv_record(self):
        """(type, content) of the client's next record, or (None, None) at
        its close or when the record is refused."""
        raw = self.recv_raw()
        if raw is None:
            return None, None
        ctype = raw[0] & 0x0F
        d = self.read
        if struct.unpack(">H", raw[1:3])[0] != d.seq & 0xFFFF or raw[0] & 0xC0 != 0xC0:
            out("bad_sequence")
            return None, None
        body = raw[5:]
        if raw[0] & 0x20:
            if not d.active or len(body) % BLOCK:
                out("bad_padding")
                return None, None
            if self.refresh_due(d):
                self.derive(d, d.seq)
                out("refresh read %d" % d.seq)
            plain = d.cipher.decrypt(body, d.seq)
            p = plain[-1]
            mac_len = hashlib.new(self.hash).digest_size
            if p + 1 + mac_len > len(plain) or plain[-p - 1:] != bytes([p]) * (p + 1):
                out("bad_padding")
                return None, None
            data, mac = plain[:len(plain) - p - 1 - mac_len], plain[len(plain) - p - 1 - mac_len:len(plain) - p - 1]
            if not hmac.compare_digest(self.mac(d, ctype, data), mac):
                out("bad_mac")
                return None, None
            body = data
        d.seq += 1
        if ctype == 1:
            d.seq = 0
        return ctype, body

    def handshake_message(self):
        """The client's next handshake message (type, body, whole bytes)."""
        while True:
            if len(self.handshake_in) >= 3:
                n = struct.unpack(">H", self.handshake_in[1:3])[0]
                if len(self.handshake_in) >= 3 + n:
                    whole = self.handshake_in[:3 + n]
                    self.handshake_in = self.handshake_in[3 + n:]
                    return whole[0], whole[3:], whole
            ctype, data = self.recv_record()
            if ctype != 3:
                return None, None, None
            self.handshake_in += data


def message(job, mtype, body):
    body = bytes.fromhex(job.get("bodies", {}).get(str(mtype), body.hex()))
    return bytes([mtype]) + struct.pack(">H", len(body)) + body


def take(data, at, n):
    if at + n > len(data):
        raise ValueError("short")
    return data[at:at + n], at + n


def vector(data, at):
    n = struct.unpack(">H", take(data, at, 2)[0])[0]
    v, end = take(data, at + 2, n)
    return data[at:end], end


def serve(sock, job):
    c = Conn(sock, job)
    key = serialization.load_pem_private_key(job["key"].encode(), password=None)
    mtype, body, whole = c.handshake_message()
    if mtype != 1:
        out("eof")
        return
    c.transcript += whole
    version = body[0]
    c.cr, at = take(body, 1, 16)
    sid_len = body[at]
    at += 1 + sid_len
    client_ids, at = vector(body, at)
    trusted_ids, at = vector(body, at)
    count = body[at]
    suites, at = take(body, at, 1 + count)
    compression, at = take(body, at, 1 + body[at])
    mode, refresh = body[at], body[at + 1]
    out("hello %02x %d %d %s %s %s %s %d %d" % (version, len(c.cr), sid_len, client_ids.hex(), trusted_ids.hex(),
                                                suites.hex(), compression.hex(), mode, refresh))

    c.sr = struct.pack(">I", int(time.time())) + os.urandom(12)
    bulk, mac_code, k = job.get("bulk", 3), job.get("mac", 3), job.get("keyRefresh", 3)
    session_id = os.urandom(8)
    hello = (bytes([job.get("serverVersion", 1)]) + c.sr + bytes([len(session_id)]) + session_id +
             bytes([job.get("clientKeyId", 0), bulk, mac_code, job.get("compression", 0),
                    job.get("sequenceMode", 2), k]))
    flight = [message(job, 2, hello)]
    pub = key.public_key().public_numbers()
    e, n = minimal(pub.e), minimal(pub.n)
    if job.get("bareKey"):
        flight.append(message(job, 12, b"\x00" + struct.pack(">H", len(e)) + e + struct.pack(">H", len(n)) + n))
    else:
        entries = b""
        for fmt, cert in job.get("certs", []):
            cert = bytes.fromhex(cert)
            entries += struct.pack(">HB", len(cert) + 1, fmt) + cert
        flight.append(message(job, 11, entries))
    flight.append(message(job, 14, b""))
    for m in flight:
        c.transcript += m
    if job.get("pack"):
        c.send_record(3, b"".join(flight))
    else:
        for m in flight:
            c.send_record(3, m)

    mtype, body, whole = c.handshake_message()
    if mtype != 16:
        out("eof")
        return
    c.transcript += whole
    encrypted, _ = vector(body, 0)
    encrypted = encrypted[2:]
    secret = rsa_raw_decrypt(key, encrypted)
    if secret is None:
        out("bad_key_exchange")
        return
    out("key_exchange %d %d %s" % (len(encrypted), len(secret), secret[:1].hex()))
    c.hash = MACS[mac_code]
    c.interval = 1 << k if k < 16 else 0
    pre_master = secret + struct.pack(">H", len(e)) + e + struct.pack(">H", len(n)) + n
    c.master = p_hash(c.hash, pre_master, b"master secret" + c.cr + c.sr, 20)
    c.derive(c.read, 0)
    c.derive(c.write, 0)

    ctype, data = c.recv_record()
    if ctype != 1 or data != b"\x01":
        out("eof")
        return
    c.read.active = True
    mtype, body, whole = c.handshake_message()
    if mtype != 20:
        out("eof")
        return
    expected = p_hash(c.hash, c.master, b"client finished" + hashlib.new(c.hash, c.transcript).digest(), 12)
    out("client_finished %s" % ("ok" if body == expected else "bad"))
    c.transcript += whole
    verify = p_hash(c.hash, c.master, b"server finished" + hashlib.new(c.hash, c.transcript).digest(), 12)
    if job.get("badFinished"):
        verify = verify[:-1] + bytes([verify[-1] ^ 1])
    c.send_record(1, b"\x01")
    c.write.active = True
    c.send_record(3, b"\x14" + struct.pack(">H", 12) + verify)

    if "echo" in job:
        for i in range(job["echo"]):
            ctype, data = c.recv_record()
            if ctype != 4:
                out("eof")
                return
            c.send_record(4, b"re:" + data)
        out("echo %d" % job["echo"])
        out("done")
        return
    request = b""
    while b"\r\n\r\n" not in request:
        ctype, data = c.recv_record()
        if ctype != 4:
            out("eof")
            return
        request += data
    out("request %s" % request.split(b"\r\n")[0].decode())
    if job.get("forge"):
        # A record that says it is not encrypted, with the right sequence
        # number, ahead of the answer.
        c.sock.sendall(bytes([0xC4]) + struct.pack(">HH", c.write.seq & 0xFFFF, 16) + b"FORGED-PLAINTEXT")
        out("forged")
    page = job.get("body", "hello").encode()
    response = b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(page) + page
    size = job.get("recordSize", 4000)
    for i in range(0, len(response), size):
        c.send_record(4, response[i:i + size])
    out("done")


def make_certs(folder):
    here = os.path.dirname(os.path.abspath(__file__))
    crafted = os.path.join(folder, "crafted")
    os.makedirs(crafted, exist_ok=True)
    sys.argv = [sys.argv[0], crafted]
    sys.path.insert(0, os.path.join(here, "..", "crypto", "cert"))
    import der_writer as dw  # noqa: E402  (writes its own certificates into `crafted`)
    from cryptography.hazmat.primitives.asymmetric import rsa  # noqa: E402

    ca2_key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    ca2_id = dw.ident(1, b"WTLS CA 2")
    files = {
        "ca.wtls": dw.wtls(dw.ca_id, dw.ca_id, dw.ca_key, dw.ca_key),
        "ca2.wtls": dw.wtls(ca2_id, ca2_id, ca2_key, ca2_key),
        "leaf.wtls": dw.wtls(dw.ca_id, dw.ident(1, b"127.0.0.1"), dw.leaf_key, dw.ca_key),
        "leaf.key": dw.leaf_key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                              serialization.NoEncryption()),
        "keyids.txt": "".join(hashlib.sha1(minimal(k.public_key().public_numbers().n)).hexdigest() + "\n"
                              for k in (dw.ca_key, ca2_key)).encode(),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    check_rc5()
    if sys.argv[1] == "--certs":
        make_certs(sys.argv[2])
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
        except (OSError, ValueError, IndexError, KeyError, struct.error) as e:
            out("eof %s" % type(e).__name__)


if __name__ == "__main__":
    main()
