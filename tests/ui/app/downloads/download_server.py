# The downloads tests' server on 127.0.0.1 ("port N" first). Every request is
# printed as one line: "req <method> <path>", and a POST's body follows as
# "body <text>". Bytes are Bytes(n): byte i is (i * 7 + 3) & 0xff. Paths:
#   /bytes/NAME?n=N      N bytes as audio/mpeg with a Content-Length (any
#                        Range header is ignored: the whole object again)
#   /sized/N/NAME        N bytes as audio/mpeg with a Content-Length
#   /chunked/NAME?n=N    N bytes as audio/mpeg, chunked (no length)
#   /stall/NAME?n=N      a Content-Length of N, half of the bytes, then
#                        nothing for 60 s (the server ends with the test)
#   /missing             404 with an HTML body
#   /page                200 with an HTML page
#   /descriptor          a download descriptor (application/vnd.oma.dd+xml)
#                        of the object /sized/10/x.mp3 with the install-notify
#                        address /notify; /descriptor?object=none names no
#                        object
#   /notify              (POST) 200 "ok"
import os, sys
from urllib.parse import urlsplit, parse_qs

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'common', 'net'))
from page_server import PageHandler, serve

def descriptor(base, named):
    # A download descriptor of this server's object, or of none.
    obj = b'<objectURI>%s/sized/10/x.mp3</objectURI>' % base if named else b''
    return (b'<?xml version="1.0"?><media xmlns="http://www.openmobilealliance.org/xmlns/dd">'
            + obj + b'<size>10</size><installNotifyURI>%s/notify</installNotifyURI></media>' % base)


def data(n):
    return bytes((i * 7 + 3) & 0xff for i in range(n))


class Handler(PageHandler):
    def do_GET(self):
        print('req GET', self.path, flush=True)
        parts = urlsplit(self.path)
        p = parts.path
        q = parse_qs(parts.query)
        n = int(q.get('n', ['0'])[0])
        if p.startswith('/bytes/'):
            self.send(200, 'audio/mpeg', data(n))
        elif p.startswith('/sized/'):
            self.send(200, 'audio/mpeg', data(int(p.split('/')[2])))
        elif p.startswith('/chunked/'):
            self.send_response(200)
            self.send_header('Content-Type', 'audio/mpeg')
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            body = data(n)
            for i in range(0, len(body), 4000):
                piece = body[i:i + 4000]
                self.wfile.write(b'%x\r\n' % len(piece) + piece + b'\r\n')
            self.wfile.write(b'0\r\n\r\n')
            self.wfile.flush()
        elif p.startswith('/stall/'):
            self.send_stalled('audio/mpeg', data(n), 60)
        elif p == '/missing':
            self.send(404, 'text/html', b'<html><body>gone</body></html>')
        elif p == '/page':
            self.send(200, 'text/html', b'<html><head><title>P</title></head><body>' + b'x' * 3000 + b'</body></html>')
        elif p == '/descriptor':
            base = ('http://%s' % self.headers.get('Host', '127.0.0.1')).encode()
            self.send(200, 'application/vnd.oma.dd+xml', descriptor(base, q.get('object', [''])[0] != 'none'))
        else:
            self.send(404, 'text/plain', b'no')

    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length) if length else b''
        print('req POST', self.path, flush=True)
        print('body', body.decode('latin-1'), flush=True)
        print('type', self.headers.get('Content-Type', ''), flush=True)
        self.send(200, 'text/plain', b'ok')


serve(Handler)
