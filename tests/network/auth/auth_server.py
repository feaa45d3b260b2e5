"""A test peer on 127.0.0.1 for cookies, Digest and NTLM (HTTP/1.1,
connections kept open). Prints "port N" first, then one line per request it
judged, for the test to read:

  req <path> cookie=<Cookie header or -> auth=<Authorization header or ->
  digest <path> <ok|bad|stale|none> nc=<nc> cnonce=<cnonce> qop=<qop> algorithm=<algorithm>
  ntlm1 <ok|bad> flags=<hex>
  ntlm3 <ok|bad> <reason> domain=<domain> user=<user> total=<length>

Paths:
  /set          Set-Cookie variants (see SET_COOKIES)
  /unset        removes "gone" with Max-Age=0
  /echo/...     the Cookie header received, as the body
  /hello/...    "hello <path>" as the body
  /digest/...   Digest with qop "auth,auth-int", algorithm MD5
  /sess/...     Digest with algorithm MD5-sess
  /stale/...    Digest; the first good answer for each nonce-generation is
                told that its nonce is stale (stale=true, a new nonce)
  /ntlm/...     NTLM over the Negotiate scheme (type 1, 2, 3)

Digest credentials: user "u", password "p", realm "corvane". NTLM: the
server challenge 0123456789abcdef; the NT response of password "Password"
([MS-NLMP] 4.2.2) is expected.
"""
import base64
import hashlib
import http.server
import os
import struct
import sys
import time

REALM = "corvane"
USER = "u"
PASSWORD = "p"
PAST = "Thu, 01 Jan 1970 00:00:10 GMT"
FUTURE = time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(time.time() + 86400 * 30))
SET_COOKIES = [
    "plain=1",
    "pathed=2; Path=/echo/deep",
    "gone=3",
    "old=4; Expires=" + PAST,
    "future=5; Expires=" + FUTURE,
    "sec=6; Secure",
    "ho=7; HttpOnly",
    "dom=8; Domain=127.0.0.1",
    "evil=9; Domain=example.com",
    'q="a b"',
    "ma=10; Max-Age=3600",
]
CHALLENGE = bytes.fromhex("0123456789abcdef")
NT_RESPONSE = "67c43011f30298a2ad35ece64f16331c44bdbed927841f94"

nonces = {}      # nonce -> highest nc seen
stale_done = set()
counter = [0]


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def new_nonce():
    counter[0] += 1
    n = md5("%d:%f:%s" % (counter[0], time.time(), os.urandom(8).hex()))
    nonces[n] = 0
    return n


def count_rises(table, nonce, nc):
    """Whether the count (hex text) is above the highest one seen with the
    nonce; the table of nonce -> highest count then takes it."""
    try:
        count = int(nc, 16)
    except ValueError:
        return False
    if count <= table[nonce]:
        return False
    table[nonce] = count
    return True


def parse_digest(value):
    fields = {}
    rest = value[len("Digest "):]
    i = 0
    while i < len(rest):
        while i < len(rest) and rest[i] in ", ":
            i += 1
        eq = rest.find("=", i)
        if eq < 0:
            break
        name = rest[i:eq].strip()
        i = eq + 1
        if i < len(rest) and rest[i] == '"':
            end = rest.index('"', i + 1)
            fields[name] = rest[i + 1:end]
            i = end + 1
        else:
            end = rest.find(",", i)
            end = len(rest) if end < 0 else end
            fields[name] = rest[i:end].strip()
            i = end
    return fields


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def out(self, line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def do_POST(self):
        self.do_GET()

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        data = self.body()
        path = self.path
        self.out("req %s cookie=%s auth=%s" % (path, self.headers.get("Cookie", "-"),
                                              (self.headers.get("Authorization") or "-").replace(" ", "_")))
        if path.startswith("/set"):
            self.reply(200, b"set", [("Set-Cookie", c) for c in SET_COOKIES])
        elif path.startswith("/unset"):
            self.reply(200, b"unset", [("Set-Cookie", "gone=; Max-Age=0")])
        elif path.startswith("/hello"):
            self.reply(200, ("hello " + path).encode())
        elif path.startswith("/echo"):
            self.reply(200, (self.headers.get("Cookie") or "").encode())
        elif path.startswith(("/digest", "/sess", "/stale")):
            self.digest(path, data)
        elif path.startswith("/ntlm"):
            self.ntlm(path)
        else:
            self.reply(404, b"no")

    # ----------------------------------------------------------- Digest
    def challenge(self, path, stale=False):
        algorithm = "MD5-sess" if path.startswith("/sess") else "MD5"
        value = 'Digest realm="%s", qop="auth,auth-int", nonce="%s", opaque="op4que", algorithm=%s' % (
            REALM, new_nonce(), algorithm)
        if stale:
            value += ", stale=true"
        self.reply(401, b"denied", [("WWW-Authenticate", value)])

    def digest(self, path, data):
        value = self.headers.get("Authorization") or ""
        if not value.startswith("Digest "):
            self.out("digest %s none nc=- cnonce=- qop=- algorithm=-" % path)
            return self.challenge(path)
        f = parse_digest(value)
        nonce = f.get("nonce", "")
        qop = f.get("qop", "")
        nc = f.get("nc", "")
        cnonce = f.get("cnonce", "")
        algorithm = f.get("algorithm", "MD5")
        ha1 = md5("%s:%s:%s" % (f.get("username", ""), REALM, PASSWORD))
        if algorithm.lower() == "md5-sess":
            ha1 = md5("%s:%s:%s" % (ha1, nonce, cnonce))
        if qop == "auth-int":
            ha2 = md5("%s:%s:%s" % (self.command, f.get("uri", ""), hashlib.md5(data).hexdigest()))
        else:
            ha2 = md5("%s:%s" % (self.command, f.get("uri", "")))
        if qop:
            expected = md5("%s:%s:%s:%s:%s:%s" % (ha1, nonce, nc, cnonce, qop, ha2))
        else:
            expected = md5("%s:%s:%s" % (ha1, nonce, ha2))
        ok = (f.get("username") == USER and f.get("realm") == REALM and nonce in nonces and
              f.get("response") == expected and f.get("opaque") == "op4que" and
              f.get("uri", "").split("?")[0] == path.split("?")[0])
        if ok and qop:
            ok = count_rises(nonces, nonce, nc)
        verdict = "ok" if ok else "bad"
        if ok and path.startswith("/stale") and nonce not in stale_done:
            stale_done.add(nonce)
            if len(stale_done) == 1:
                verdict = "stale"
        self.out("digest %s %s nc=%s cnonce=%s qop=%s algorithm=%s" % (
            path, verdict, nc or "-", cnonce or "-", qop or "-", algorithm))
        if verdict == "ok":
            return self.reply(200, b"welcome")
        return self.challenge(path, stale=verdict == "stale")

    # ------------------------------------------------------------- NTLM
    def ntlm(self, path):
        value = self.headers.get("Authorization") or ""
        if not value.startswith("Negotiate "):
            return self.reply(401, b"denied", [("WWW-Authenticate", "Negotiate")])
        kind, m = ntlm_message(value[len("Negotiate "):])
        if kind == 1:
            good, flags = check_type1(m)
            self.out("ntlm1 %s flags=%x" % ("ok" if good else "bad", flags))
            return self.reply(401, b"challenge", [("WWW-Authenticate", "Negotiate " + type2_token())])
        if kind == 3:
            reason, domain, user = check_type3(m)
            self.out("ntlm3 %s %s domain=%s user=%s total=%d" % (
                "ok" if reason == "ok" else "bad", reason, domain or "-", user or "-", len(m)))
            if reason == "ok":
                return self.reply(200, b"welcome")
        return self.reply(401, b"denied", [("WWW-Authenticate", "Negotiate")])


# NTLM over the Negotiate scheme, shared with proxy_server.py.
def ntlm_message(token):
    """(message type or 0, the decoded bytes) of a Base64 token."""
    m = base64.b64decode(token.strip())
    kind = struct.unpack_from("<I", m, 8)[0] if len(m) >= 12 and m[:8] == b"NTLMSSP\0" else 0
    return kind, m


def check_type1(m):
    flags = struct.unpack_from("<I", m, 12)[0]
    return len(m) == 32 and flags == 0xB203 and m[16:32] == bytes(16), flags


def type2_token():
    msg = b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", 0, 0, 48) + \
        struct.pack("<I", 0x8201) + CHALLENGE + bytes(16)
    return base64.b64encode(msg).decode()


def check_type3(m):
    """(reason, domain, user): reason "ok" when offsets, lengths, flags and
    the NT response (of password "Password"; the LM slot carrying it too)
    are right."""
    reason = "ok"

    def buf(at):
        return struct.unpack_from("<HHI", m, at)
    lm, nt, dom, usr, ws, key = (buf(a) for a in (12, 20, 28, 36, 44, 52))
    flags = struct.unpack_from("<I", m, 60)[0]
    order = [b for b in (dom, usr, lm, nt) if b[0]]
    expect = 64
    for length, maximum, offset in order:
        if length != maximum or offset != expect:
            reason = "offsets"
        expect += length
    if expect != len(m) or key != (0, 0, len(m)) or ws != (0, 0, 0):
        reason = "total"
    if flags != 0x8201:
        reason = "flags"
    ntr = m[nt[2]:nt[2] + nt[0]].hex()
    lmr = m[lm[2]:lm[2] + lm[0]].hex()
    if ntr != NT_RESPONSE:
        reason = "nt"
    elif lmr != ntr:
        reason = "lm"
    domain = m[dom[2]:dom[2] + dom[0]].decode("utf-16-le")
    user = m[usr[2]:usr[2] + usr[0]].decode("utf-16-le")
    return reason, domain, user


def serve(handler):
    """Serves on a free port of 127.0.0.1 after printing "port N"."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    sys.stdout.write("port %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    serve(Handler)
