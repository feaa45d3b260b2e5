"""A forwarding HTTP proxy on 127.0.0.1 that asks for credentials (407)
before it relays a request to its origin. Usage: proxy_server.py SCHEME,
SCHEME "basic" or "digest" (RFC 2617, qop "auth", algorithm MD5). Prints
"port N" first, then one line per request it judged:

  proxy <target> <none|ok|bad> nc=<nc or -> uri=<Digest uri or ->

A request with good credentials is relayed (its Proxy-Authorization left
out) and the origin's status and body are sent back. Credentials: user
"pu", password "pp", realm "proxy".
"""
import base64
import hashlib
import http.client
import http.server
import os
import sys
import urllib.parse

SCHEME = sys.argv[1] if len(sys.argv) > 1 else "basic"
REALM = "proxy"
USER = "pu"
PASSWORD = "pp"

nonces = {}      # nonce -> highest nc seen


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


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
        self.wfile.write(body)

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
        if not value.startswith("Digest "):
            return "none", "-", "-"
        f = parse_digest(value)
        nonce, nc, cnonce, uri = f.get("nonce", ""), f.get("nc", ""), f.get("cnonce", ""), f.get("uri", "")
        ha1 = md5("%s:%s:%s" % (f.get("username", ""), REALM, PASSWORD))
        ha2 = md5("%s:%s" % (self.command, uri))
        expected = md5("%s:%s:%s:%s:%s:%s" % (ha1, nonce, nc, cnonce, f.get("qop", ""), ha2))
        ok = (f.get("username") == USER and f.get("realm") == REALM and nonce in nonces and
              f.get("qop") == "auth" and f.get("response") == expected and uri == self.path)
        if ok:
            try:
                count = int(nc, 16)
            except ValueError:
                count = -1
            ok = count > nonces[nonce]
            if ok:
                nonces[nonce] = count
        return ("ok" if ok else "bad"), nc or "-", uri or "-"

    def challenge(self):
        if SCHEME == "basic":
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
            return self.challenge()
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


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    sys.stdout.write("port %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
