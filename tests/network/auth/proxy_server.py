"""A forwarding HTTP proxy on 127.0.0.1 that asks for credentials (407)
before it relays a request to its origin. Usage: proxy_server.py SCHEME
[TUNNEL], SCHEME "basic", "digest" (RFC 2617, qop "auth", algorithm MD5) or
"ntlm" (NTLM over the Negotiate scheme, as auth_server.py checks it). Prints
"port N" first, then one line per request it judged:

  proxy <target> <none|negotiate|ok|bad> nc=<nc or -> uri=<Digest uri or ->

CONNECT (RFC 9110 9.3.6) opens a tunnel to a port of 127.0.0.1 (named so
or "localhost"). TUNNEL says
who may: "auth" (the default: the credentials as for other requests, 407
without good ones), "open" (anyone) or "forbid" (nobody: 403). Each CONNECT
prints its request line and Host field as they came, in clear:

  connect <request line> host=<Host or -> <none|negotiate|ok|bad|forbidden>

and on 200 the bytes are relayed both ways until either side closes.

A request with good credentials is relayed (its Proxy-Authorization left
out) and the origin's status and body are sent back. Credentials: user
"pu", password "pp", realm "proxy"; for NTLM "Proxy\\Agent" with password
"Password".
"""
import base64
import http.client
import os
import selectors
import socket
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import auth_server  # noqa: E402
from auth_server import check_type1, check_type3, count_rises, md5, ntlm_message, parse_digest, type2_token  # noqa: E402

SCHEME = sys.argv[1] if len(sys.argv) > 1 else "basic"
REALM = "proxy"
USER = "pu"
PASSWORD = "pp"
TUNNEL = sys.argv[2] if len(sys.argv) > 2 else "auth"

nonces = {}      # nonce -> highest nc seen


class Handler(auth_server.Handler):
    """The test server's request handling (quiet log, out, reply), judging
    Proxy-Authorization instead."""

    def judge(self):
        """(verdict, nc, uri) of the request's Proxy-Authorization."""
        value = self.headers.get("Proxy-Authorization") or ""
        if SCHEME == "basic":
            if not value.startswith("Basic "):
                return "none", "-", "-"
            try:
                text = base64.b64decode(value[len("Basic "):].strip()).decode()
            except Exception:
                return "bad", "-", "-"
            return ("ok" if text == USER + ":" + PASSWORD else "bad"), "-", "-"
        if SCHEME == "ntlm":
            if not value.startswith("Negotiate "):
                return "none", "-", "-"
            kind, m = ntlm_message(value[len("Negotiate "):])
            if kind == 1:
                return ("negotiate" if check_type1(m)[0] else "bad"), "-", "-"
            if kind == 3:
                reason, domain, user = check_type3(m)
                return ("ok" if (reason, domain, user) == ("ok", "Proxy", "Agent") else "bad"), "-", "-"
            return "bad", "-", "-"
        if not value.startswith("Digest "):
            return "none", "-", "-"
        f = parse_digest(value)
        nonce, nc, cnonce, uri = f.get("nonce", ""), f.get("nc", ""), f.get("cnonce", ""), f.get("uri", "")
        ha1 = md5("%s:%s:%s" % (f.get("username", ""), REALM, PASSWORD))
        ha2 = md5("%s:%s" % (self.command, uri))
        expected = md5("%s:%s:%s:%s:%s:%s" % (ha1, nonce, nc, cnonce, f.get("qop", ""), ha2))
        ok = (f.get("username") == USER and f.get("realm") == REALM and nonce in nonces and
              f.get("qop") == "auth" and f.get("response") == expected and uri == self.path)
        ok = ok and count_rises(nonces, nonce, nc)
        return ("ok" if ok else "bad"), nc or "-", uri or "-"

    def ask(self, verdict):
        if SCHEME == "ntlm":
            value = "Negotiate " + type2_token() if verdict == "negotiate" else "Negotiate"
        elif SCHEME == "basic":
            value = 'Basic realm="%s"' % REALM
        else:
            nonce = md5(os.urandom(16).hex())
            nonces[nonce] = 0
            value = 'Digest realm="%s", qop="auth", nonce="%s", algorithm=MD5' % (REALM, nonce)
        self.reply(407, b"proxy credentials wanted", [("Proxy-Authenticate", value)])

    def do_GET(self):
        verdict, nc, uri = self.judge()
        self.out("proxy %s %s nc=%s uri=%s" % (self.path, verdict, nc, uri))
        if verdict != "ok":
            return self.ask(verdict)
        target = urllib.parse.urlsplit(self.path)
        if target.scheme != "http" or target.hostname != "127.0.0.1":
            return self.reply(502, b"not relayed")
        path = target.path + ("?" + target.query if target.query else "")
        origin = http.client.HTTPConnection("127.0.0.1", target.port, timeout=10)
        try:
            origin.request("GET", path, headers={"Host": target.netloc})
            answer = origin.getresponse()
            body = answer.read()
            status = answer.status
        finally:
            origin.close()
        self.reply(status, body)

    def do_CONNECT(self):
        if TUNNEL == "forbid":
            verdict = "forbidden"
        elif TUNNEL == "open":
            verdict = "ok"
        else:
            verdict = self.judge()[0]
        self.out("connect %s host=%s %s" % (self.requestline, self.headers.get("Host") or "-", verdict))
        if verdict == "forbidden":
            return self.reply(403, b"no tunnels here")
        if verdict != "ok":
            return self.ask(verdict)
        host, _, port = self.path.rpartition(":")
        if host not in ("127.0.0.1", "localhost") or not port.isdigit():
            return self.reply(502, b"not relayed")
        try:
            origin = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        except OSError:
            return self.reply(502, b"origin unreachable")
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        self.relay(self.connection, origin)

    @staticmethod
    def relay(client, origin):
        """Copies bytes both ways until one side ends (or 30 s pass quietly)."""
        with selectors.DefaultSelector() as sel:
            sel.register(client, selectors.EVENT_READ, origin)
            sel.register(origin, selectors.EVENT_READ, client)
            done = False
            while not done:
                ready = sel.select(timeout=30)
                if not ready:
                    break
                for key, _ in ready:
                    try:
                        data = key.fileobj.recv(65536)
                        if data:
                            key.data.sendall(data)
                    except OSError:
                        data = b""
                    if not data:
                        done = True
        origin.close()


if __name__ == "__main__":
    auth_server.serve(Handler)
