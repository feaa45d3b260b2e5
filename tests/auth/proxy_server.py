"""A forwarding HTTP proxy on 127.0.0.1 that asks for credentials (407)
before it relays a request to its origin. Usage: proxy_server.py SCHEME,
SCHEME "basic", "digest" (RFC 2617, qop "auth", algorithm MD5) or "ntlm"
(NTLM over the Negotiate scheme, as auth_server.py checks it). Prints
"port N" first, then one line per request it judged:

  proxy <target> <none|negotiate|ok|bad> nc=<nc or -> uri=<Digest uri or ->

A request with good credentials is relayed (its Proxy-Authorization left
out) and the origin's status and body are sent back. Credentials: user
"pu", password "pp", realm "proxy"; for NTLM "Proxy\\Agent" with password
"Password".
"""
import base64
import http.client
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import auth_server  # noqa: E402
from auth_server import check_type1, check_type3, count_rises, md5, ntlm_message, parse_digest, type2_token  # noqa: E402

SCHEME = sys.argv[1] if len(sys.argv) > 1 else "basic"
REALM = "proxy"
USER = "pu"
PASSWORD = "pp"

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


if __name__ == "__main__":
    auth_server.serve(Handler)
