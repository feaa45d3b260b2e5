#!/usr/bin/python3
"""A scripted SSL 3.0 / TLS 1.0 server for the handshake tests, computing
every formula on its own: the SSL 3.0 and TLS 1.0 key derivation, MACs and
Finished with hashlib and hmac, RSA and Diffie-Hellman with Python
integers, DSA signatures, DES, triple DES and RC4 with python3-cryptography.
It serves what gnutls-serv does not: SSL 3.0, DES, the export suites, and
the faults the client must refuse.

Usage: handshake_peer.py JOB.json
       handshake_peer.py --dhparams FILE   (writes the 2048-bit group of
       RFC 3526, generator 2, as PKCS #3 DH PARAMETERS in PEM, for
       gnutls-serv --dhparams)
The job: {"version": "ssl3" | "tls1", "suite": n,
          "certs": [hex DER, ...] (the chain, server's first),
          "key": PEM of the server's private key (RSA or DSA),
          "helloVersion": "0300" (overrides the ServerHello version),
          "chooseSuite": n (the ServerHello names this one instead),
          "tempKey": PEM (a ServerKeyExchange with this temporary RSA key),
          "sigExtra": true (the RSA-signed hash carries a byte more),
          "certRequest": true, "requestAlone": true (the request ends
          its record, the ServerHelloDone comes in the next),
          "keepAlive": n (n requests are answered on the connection,
          each with an HTTP/1.1 page "<body> <target>" that keeps it open),
          "pack": true (ServerHello, Certificate, ServerHelloDone in one
          record), "splitCertificate": 3 (the Certificate over 3 records),
          "badFinished": true (the server's verify data differs in its
          last byte), "inject": "beforeHello" | "afterFlight" |
          "beforeCcs" (an unsealed application-data record carrying a
          whole page goes out there), "recordSize": n (the answer comes
          in one sealed record of n bytes of plaintext), "body": text
          of the page}
Prints "port N", then one line per event: "hello <version> <suites>",
"record <type> <hex>" (each record the client sends before its
ChangeCipherSpec), "premaster <hex of the first two bytes>",
"client_finished ok|bad", "request <first line>", "eof", "done"."""
import hashlib
import hmac
import json
import os
import socket
import struct
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import rsa  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, modes  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common", "net"))
from peer_socket import listen  # noqa: E402

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4, TripleDES  # noqa: E402
except ImportError:  # older python3-cryptography
    from cryptography.hazmat.primitives.ciphers.algorithms import ARC4, TripleDES  # noqa: E402

# RFC 3526 group 14 (2048 bits), generator 2.
DH_P = int(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF", 16)

# number: (key exchange, auth, cipher, key material, iv, block, mac, export)
SUITES = {
    0x0003: ("rsa", "rsa", "rc4", 5, 0, 0, "md5", True),
    0x0004: ("rsa", "rsa", "rc4", 16, 0, 0, "md5", False),
    0x0005: ("rsa", "rsa", "rc4", 16, 0, 0, "sha1", False),
    0x0008: ("rsa", "rsa", "des", 5, 8, 8, "sha1", True),
    0x0009: ("rsa", "rsa", "des", 8, 8, 8, "sha1", False),
    0x000A: ("rsa", "rsa", "3des", 24, 8, 8, "sha1", False),
    0x0011: ("dhe", "dss", "des", 5, 8, 8, "sha1", True),
    0x0012: ("dhe", "dss", "des", 8, 8, 8, "sha1", False),
    0x0013: ("dhe", "dss", "3des", 24, 8, 8, "sha1", False),
    0x0014: ("dhe", "rsa", "des", 5, 8, 8, "sha1", True),
    0x0015: ("dhe", "rsa", "des", 8, 8, 8, "sha1", False),
    0x0016: ("dhe", "rsa", "3des", 24, 8, 8, "sha1", False),
}


def out(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def i2b(n, length=None):
    if length is None:
        length = max(1, (n.bit_length() + 7) // 8)
    return n.to_bytes(length, "big")


# ------------------------------------------------------------ derivation

def ssl3_master(pre, cr, sr):
    return b"".join(
        hashlib.md5(pre + hashlib.sha1(salt + pre + cr + sr).digest()).digest()
        for salt in (b"A", b"BB", b"CCC"))


def ssl3_key_block(master, cr, sr, n):
    out_ = b""
    i = 1
    while len(out_) < n:
        salt = bytes([0x40 + i]) * i
        out_ += hashlib.md5(master + hashlib.sha1(salt + master + sr + cr).digest()).digest()
        i += 1
    return out_[:n]


def p_hash(name, secret, seed, n):
    out_ = b""
    a = seed
    while len(out_) < n:
        a = hmac.new(secret, a, name).digest()
        out_ += hmac.new(secret, a + seed, name).digest()
    return out_[:n]


def prf(secret, label, seed, n):
    half = (len(secret) + 1) // 2
    s1, s2 = secret[:half], secret[len(secret) - half:]
    a = p_hash("md5", s1, label + seed, n)
    b = p_hash("sha1", s2, label + seed, n)
    return bytes(x ^ y for x, y in zip(a, b))


# ------------------------------------------------------------ records

class Direction:
    def __init__(self):
        self.cipher = None
        self.mac_key = None
        self.seq = 0


class RecordStream:
    """A connection's records as they come: a 5-byte head whose last two
    bytes are the body's length, then the body."""

    def __init__(self, sock, job):
        self.sock = sock
        self.job = job
        self.inbuf = b""

    def recv_raw(self):
        """The next whole record, head and body; None at the client's close."""
        while True:
            if len(self.inbuf) >= 5:
                n = struct.unpack(">H", self.inbuf[3:5])[0]
                if len(self.inbuf) >= 5 + n:
                    raw = self.inbuf[:5 + n]
                    self.inbuf = self.inbuf[5 + n:]
                    return raw
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.inbuf += chunk


class Conn(RecordStream):
    def __init__(self, sock, job):
        super().__init__(sock, job)
        self.tls = job["version"] == "tls1"
        self.version = b"\x03\x01" if self.tls else b"\x03\x00"
        self.read = Direction()
        self.write = Direction()
        self.pending_read = None
        self.pending_write = None
        self.transcript = b""
        self.handshake_in = b""
        self.suite = None
        self.client_ccs = False

    # MAC of one record
    def mac(self, d, ctype, data):
        name = SUITES[self.suite][6]
        seq = struct.pack(">Q", d.seq)
        if self.tls:
            return hmac.new(d.mac_key, seq + bytes([ctype]) + self.version + struct.pack(">H", len(data)) + data,
                            name).digest()
        pad = 48 if name == "md5" else 40
        h = hashlib.new(name)
        inner = hashlib.new(name, d.mac_key + b"\x36" * pad + seq + bytes([ctype]) + struct.pack(">H", len(data))
                            + data).digest()
        h.update(d.mac_key + b"\x5c" * pad + inner)
        return h.digest()

    def send_record(self, ctype, data):
        d = self.write
        if d.cipher is not None:
            body = data + self.mac(d, ctype, data)
            block = SUITES[self.suite][5]
            if block:
                p = block - (len(body) + 1) % block
                body += bytes([p]) * (p + 1)
            body = d.cipher.update(body)
            d.seq += 1
        else:
            body = data
        self.sock.sendall(bytes([ctype]) + self.version + struct.pack(">H", len(body)) + body)

    def recv_record(self):
        raw = self.recv_raw()
        if raw is None:
            return None, None, None
        ctype = raw[0]
        body = raw[5:]
        d = self.read
        if d.cipher is not None:
            plain = d.cipher.update(body)
            if SUITES[self.suite][5]:
                plain = plain[:len(plain) - plain[-1] - 1]
            maclen = 16 if SUITES[self.suite][6] == "md5" else 20
            data, mac = plain[:-maclen], plain[-maclen:]
            if self.mac(d, ctype, data) != mac:
                out("bad_mac")
                return None, None, None
            d.seq += 1
            return ctype, data, raw
        return ctype, body, raw

    def handshake_message(self):
        """The next whole handshake message from the client (type, body,
        bytes), or None."""
        while True:
            if len(self.handshake_in) >= 4:
                n = int.from_bytes(self.handshake_in[1:4], "big")
                if len(self.handshake_in) >= 4 + n:
                    msg = self.handshake_in[:4 + n]
                    self.handshake_in = self.handshake_in[4 + n:]
                    return msg[0], msg[4:], msg
            ctype, data, raw = self.recv_record()
            if ctype is None:
                return None
            if not self.client_ccs:
                out("record %d %s" % (ctype, raw.hex()))
            if ctype == 20:
                self.client_ccs = True
                self.read = self.pending_read
                continue
            if ctype != 22:
                continue
            self.handshake_in += data


def cipher_of(kind, key, iv, encrypt):
    if kind == "rc4":
        c = Cipher(ARC4(key), mode=None)
    elif kind == "des":
        c = Cipher(TripleDES(key[:8]), modes.CBC(iv))
    else:
        c = Cipher(TripleDES(key), modes.CBC(iv))
    return c.encryptor() if encrypt else c.decryptor()


def rsa_raw_sign(key, data):
    n = key.private_numbers().public_numbers.n
    d = key.private_numbers().d
    k = (n.bit_length() + 7) // 8
    block = b"\x00\x01" + b"\xff" * (k - 3 - len(data)) + b"\x00" + data
    return i2b(pow(int.from_bytes(block, "big"), d, n), k)


def rsa_raw_decrypt(key, data):
    n = key.private_numbers().public_numbers.n
    d = key.private_numbers().d
    k = (n.bit_length() + 7) // 8
    block = i2b(pow(int.from_bytes(data, "big"), d, n), k)
    if block[0:2] != b"\x00\x02":
        return None
    return block[block.index(b"\x00", 2) + 1:]


INJECTED = b"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nINJECTED"


def inject(c, job, where):
    if job.get("inject") == where:
        c.sock.sendall(bytes([23]) + c.version + struct.pack(">H", len(INJECTED)) + INJECTED)
        out("injected " + where)


def serve(conn_sock, job):
    c = Conn(conn_sock, job)
    inject(c, job, "beforeHello")
    key = serialization.load_pem_private_key(job["key"].encode(), password=None)
    msg = c.handshake_message()
    if msg is None or msg[0] != 1:
        out("eof")
        return
    c.transcript += msg[2]
    body = msg[1]
    client_version = body[0:2]
    cr = body[2:34]
    sid_len = body[34]
    at = 35 + sid_len
    n = struct.unpack(">H", body[at:at + 2])[0]
    offered = body[at + 2:at + 2 + n]
    out("hello %s %s" % (client_version.hex(), offered.hex()))

    suite = job["suite"]
    chosen = job.get("chooseSuite", suite)
    c.suite = suite
    kx, auth, ckind, km, ivl, block, macname, export = SUITES[suite]
    sr = struct.pack(">I", 0x5F000000) + os.urandom(28)
    version = bytes.fromhex(job.get("helloVersion", c.version.hex()))

    msgs = []

    def hs(t, b):
        m = bytes([t]) + len(b).to_bytes(3, "big") + b
        msgs.append(m)
        return m

    hs(2, version + sr + b"\x20" + os.urandom(32) + struct.pack(">H", chosen) + b"\x00")
    chain = b"".join(len(bytes.fromhex(x)).to_bytes(3, "big") + bytes.fromhex(x) for x in job["certs"])
    hs(11, len(chain).to_bytes(3, "big") + chain)

    temp_key = None
    dh_x = None
    params = None
    if kx == "dhe":
        dh_x = int.from_bytes(os.urandom(64), "big")
        ys = pow(2, dh_x, DH_P)
        params = b"".join(struct.pack(">H", len(v)) + v for v in (i2b(DH_P), i2b(2), i2b(ys)))
    elif "tempKey" in job:
        temp_key = serialization.load_pem_private_key(job["tempKey"].encode(), password=None)
        pn = temp_key.public_key().public_numbers()
        params = b"".join(struct.pack(">H", len(v)) + v for v in (i2b(pn.n), i2b(pn.e)))
    if params is not None:
        md5 = hashlib.md5(cr + sr + params).digest()
        sha = hashlib.sha1(cr + sr + params).digest()
        if auth == "rsa" and not isinstance(key, rsa.RSAPrivateKey):
            sig = os.urandom(128)  # a certificate of the wrong key type: the client stops before
        elif auth == "rsa":
            signed = md5 + sha + (b"\x00" if job.get("sigExtra") else b"")
            sig = rsa_raw_sign(key, signed)
        else:
            sig = key.sign(cr + sr + params, hashes.SHA1())
        hs(12, params + struct.pack(">H", len(sig)) + sig)
    if job.get("certRequest"):
        hs(13, b"\x02\x01\x02\x00\x00")  # rsa_sign, dss_sign; no authorities
    hs(14, b"")
    for m in msgs:
        c.transcript += m

    # Records of the server's first flight.
    if job.get("pack"):
        c.send_record(22, b"".join(msgs))
    else:
        for m in msgs:
            if m[0] == 11 and job.get("splitCertificate"):
                parts = job["splitCertificate"]
                step = (len(m) + parts - 1) // parts
                for i in range(0, len(m), step):
                    c.send_record(22, m[i:i + step])
            elif m[0] == 13 and not job.get("requestAlone"):
                # The request and the ServerHelloDone share a record.
                c.send_record(22, m + msgs[-1])
            elif m[0] == 14 and job.get("certRequest") and not job.get("requestAlone"):
                continue
            else:
                c.send_record(22, m)

    inject(c, job, "afterFlight")

    # The client's flight.
    msg = c.handshake_message()
    if msg is not None and msg[0] == 11:
        c.transcript += msg[2]
        msg = c.handshake_message()
    if msg is None or msg[0] != 16:
        out("eof")
        return
    c.transcript += msg[2]
    b = msg[1]
    if kx == "dhe":
        yc = int.from_bytes(b[2:2 + struct.unpack(">H", b[0:2])[0]], "big")
        pre = i2b(pow(yc, dh_x, DH_P))
    else:
        enc = b[2:] if c.tls else b
        if c.tls and struct.unpack(">H", b[0:2])[0] != len(enc):
            out("bad_length")
            return
        pre = rsa_raw_decrypt(temp_key or key, enc)
        if pre is None or len(pre) != 48:
            out("bad_premaster")
            return
        out("premaster %s" % pre[:2].hex())
    master = prf(pre, b"master secret", cr + sr, 48) if c.tls else ssl3_master(pre, cr, sr)
    maclen = 16 if macname == "md5" else 20
    need = 2 * (maclen + km + ivl)
    kb = prf(master, b"key expansion", sr + cr, need) if c.tls else ssl3_key_block(master, cr, sr, need)
    cmac, smac = kb[:maclen], kb[maclen:2 * maclen]
    ckey, skey = kb[2 * maclen:2 * maclen + km], kb[2 * maclen + km:2 * maclen + 2 * km]
    civ, siv = kb[2 * maclen + 2 * km:2 * maclen + 2 * km + ivl], kb[2 * maclen + 2 * km + ivl:need]
    if export:
        if c.tls:
            ckey = prf(ckey, b"client write key", cr + sr, 16)
            skey = prf(skey, b"server write key", cr + sr, 16)
            ivb = prf(b"", b"IV block", cr + sr, 16)
            civ, siv = ivb[:8], ivb[8:16]
        else:
            ckey = hashlib.md5(ckey + cr + sr).digest()
            skey = hashlib.md5(skey + sr + cr).digest()
            civ = hashlib.md5(cr + sr).digest()[:ivl]
            siv = hashlib.md5(sr + cr).digest()[:ivl]
    rd = Direction()
    rd.cipher = cipher_of(ckind, ckey, civ, False)
    rd.mac_key = cmac
    wr = Direction()
    wr.cipher = cipher_of(ckind, skey, siv, True)
    wr.mac_key = smac
    c.pending_read = rd

    def finished(sender, label):
        if c.tls:
            return prf(master, label, hashlib.md5(c.transcript).digest() + hashlib.sha1(c.transcript).digest(), 12)
        md5 = hashlib.md5(master + b"\x5c" * 48 + hashlib.md5(c.transcript + sender + master + b"\x36" * 48)
                          .digest()).digest()
        sha = hashlib.sha1(master + b"\x5c" * 40 + hashlib.sha1(c.transcript + sender + master + b"\x36" * 40)
                           .digest()).digest()
        return md5 + sha

    expected = finished(b"CLNT", b"client finished")
    msg = c.handshake_message()
    if msg is None or msg[0] != 20:
        out("eof")
        return
    out("client_finished %s" % ("ok" if msg[1] == expected else "bad"))
    c.transcript += msg[2]
    server_finished = finished(b"SRVR", b"server finished")
    if job.get("badFinished"):
        server_finished = server_finished[:-1] + bytes([server_finished[-1] ^ 1])
    inject(c, job, "beforeCcs")
    c.send_record(20, b"\x01")
    c.write = wr
    c.send_record(22, b"\x14" + len(server_finished).to_bytes(3, "big") + server_finished)

    if job.get("keepAlive"):
        keep_alive(c, job)
        return
    ctype, data, _ = c.recv_record()
    if ctype != 23:
        out("eof")
        return
    request = data
    while b"\r\n\r\n" not in request:
        ctype, data, _ = c.recv_record()
        if ctype != 23:
            break
        request += data
    out("request %s" % request.split(b"\r\n")[0].decode())
    page = job.get("body", "hello").encode()
    if job.get("recordSize"):
        # One record of exactly this much plaintext carries the answer.
        head = b"HTTP/1.0 200 OK\r\n\r\n"
        c.send_record(23, head + b"x" * (job["recordSize"] - len(head)))
        c.send_record(21, b"\x01\x00")
        out("done")
        return
    c.send_record(23, b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(page) + page)
    c.send_record(21, b"\x01\x00")
    out("done")


def keep_alive(c, job):
    """Answers job["keepAlive"] requests on the connection, each with an
    HTTP/1.1 page of its own (the body followed by the request's target)
    that leaves the connection open; after the last one the connection is
    closed with a close_notify."""
    pending = b""
    for _ in range(job["keepAlive"]):
        while b"\r\n\r\n" not in pending:
            ctype, data, _ = c.recv_record()
            if ctype != 23:
                out("eof")
                return
            pending += data
        head, _, pending = pending.partition(b"\r\n\r\n")
        line = head.split(b"\r\n")[0].decode()
        out("request %s" % line)
        page = ("%s %s" % (job.get("body", "hello"), line.split(" ")[1])).encode()
        c.send_record(23, b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(page) + page)
    c.send_record(21, b"\x01\x00")
    out("done")


def der_length(n):
    if n < 128:
        return bytes([n])
    b = i2b(n)
    return bytes([0x80 | len(b)]) + b


def der_integer(v):
    b = i2b(v)
    if b[0] & 0x80:
        b = b"\x00" + b
    return b"\x02" + der_length(len(b)) + b


def write_dhparams(path):
    import base64
    body = der_integer(DH_P) + der_integer(2)
    der = b"\x30" + der_length(len(body)) + body
    text = base64.encodebytes(der).decode().replace("\n", "")
    with open(path, "w") as f:
        f.write("-----BEGIN DH PARAMETERS-----\n")
        for i in range(0, len(text), 64):
            f.write(text[i:i + 64] + "\n")
        f.write("-----END DH PARAMETERS-----\n")


def main():
    if sys.argv[1] == "--dhparams":
        write_dhparams(sys.argv[2])
        return
    job = json.load(open(sys.argv[1]))
    srv = listen(4)
    for _ in range(job.get("connections", 1)):
        s, _ = srv.accept()
        s.settimeout(20)
        try:
            serve(s, job)
        except (OSError, ValueError, IndexError) as e:
            out("eof %s" % type(e).__name__)
        finally:
            s.close()


if __name__ == "__main__":
    main()
