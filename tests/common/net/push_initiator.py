# A push proxy's initiator for the OTA push tests: it listens on 127.0.0.1
# (the port printed first as "port N"), takes the one connection that the
# browser opens for its "push://" address, and plays the requests of the
# scenario given as JSON in argv[1] on it, as a push proxy does: each
# request is sent whole, its answer (a head without body) read back and
# printed as "answer <JSON text>". Then it prints "closed" when the browser
# closes the connection, or "open" when it keeps it past the wait.
#
# A request is {"method", "headers": [[name, value]...], "body"}. Header
# values beginning with "@" are computed:
#   @basic:user:password          Basic credentials
#   @digest:user:password:realm   MD5 Digest (RFC 2617, qop auth) answering
#                                 the nonce of the last answer's
#                                 WWW-Authenticate header
# "wait": seconds to wait for the close after the last request (3).
# "check": {"user", "password", "realm", "nonce", "method"} checks the
# answer's SHA-1 X-Wap-Authorization and prints "terminal-digest ok" or
# "terminal-digest bad".
import base64, hashlib, json, re, socket, sys
from peer_socket import listen


def read_head(sock):
    data = b''
    while not (data.endswith(b'\r\n\r\n') or data.endswith(b'\n\n')):
        chunk = sock.recv(1)
        if not chunk:
            break
        data += chunk
    return data.decode('latin1')


def param(text, name):
    m = re.search(r'\b' + name + r'="([^"]*)"', text)
    return m.group(1) if m else None


def value(v, last):
    if not v.startswith('@'):
        return v
    kind, _, rest = v[1:].partition(':')
    if kind == 'basic':
        return 'Basic ' + base64.b64encode(rest.encode()).decode()
    user, password, realm = rest.split(':')
    challenge = re.search(r'WWW-Authenticate: Digest ([^\r\n]*)', last)
    nonce = param(challenge.group(1), 'nonce') if challenge else ''
    md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
    ha1 = md5('%s:%s:%s' % (user, realm, password))
    ha2 = md5('%s:/wappush' % value.method)
    cnonce, nc = '0a4f113b', '00000001'
    response = md5(':'.join([ha1, nonce, nc, cnonce, 'auth', ha2]))
    return ('Digest username="%s", realm="%s", nonce="%s", uri="/wappush", qop="auth", nc="%s", '
            'cnonce="%s", response="%s"' % (user, realm, nonce, nc, cnonce, response))


def check(answer, c):
    sha = lambda s: hashlib.sha1(s.encode()).hexdigest()
    a1 = sha('%s:%s:%s' % (c['user'], c['realm'], c['password']))
    a2 = sha('%s:/wappush' % c['method'])
    expected = sha('%s:%s:%s' % (a1, c['nonce'], a2))
    got = param(answer, 'response')
    print('terminal-digest', 'ok' if got == expected else 'bad', flush=True)


def main():
    scenario = json.loads(sys.argv[1])
    srv = listen()
    srv.settimeout(30)
    sock, _ = srv.accept()
    sock.settimeout(15)
    last = ''
    for step in scenario:
        value.method = step['method']
        body = step.get('body', '').encode('latin1')
        lines = ['%s /wappush HTTP/1.1' % step['method']]
        for name, v in step.get('headers', []):
            lines.append('%s: %s' % (name, value(v, last)))
        if body or step['method'] == 'POST':
            lines.append('Content-Length: %d' % len(body))
        raw = ('\r\n'.join(lines) + '\r\n\r\n').encode('latin1') + body
        # Pieces of the given size, as a proxy's writes may come.
        piece = step.get('piece', len(raw)) or len(raw)
        try:
            for at in range(0, len(raw), piece):
                sock.sendall(raw[at:at + piece])
            last = read_head(sock)
        except (socket.timeout, ConnectionError):
            last = ''
        print('answer', json.dumps(last), flush=True)
        if 'check' in step:
            check(last, step['check'])
        if not last:
            break
    try:
        sock.settimeout(scenario[-1].get('wait', 3) if scenario else 3)
        print('closed' if sock.recv(1) == b'' else 'open', flush=True)
    except ConnectionError:
        print('closed', flush=True)
    except socket.timeout:
        print('open', flush=True)


if __name__ == '__main__':
    main()
