# The origin server of the WAP gateway tests on 127.0.0.1 ("port N" first).
# Every request is printed as one line: "req <method> <path> <body length>
# <sha256 of the body>". Paths:
#   /deck.wml   a WML deck of about 10.9 KB (text/vnd.wap.wml)
#   /echo       an HTML page naming the length of the posted body
import hashlib
import http.server
import sys


def deck():
    cards = []
    for i in range(65):
        words = ' '.join('w%03d' % ((i * 37 + k) % 1000) for k in range(30))
        cards.append('<p>Line %d: %s</p>' % (i, words))
    return ('<?xml version="1.0"?>\n'
            '<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">\n'
            '<wml><card id="main" title="Deck">' + ''.join(cards) + '</card></wml>\n').encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'

    def log_message(self, *args):
        pass

    def answer(self, body, kind):
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def report(self, body):
        print('req', self.command, self.path, len(body), hashlib.sha256(body).hexdigest(), flush=True)

    def do_GET(self):
        self.report(b'')
        if self.path == '/deck.wml':
            self.answer(deck(), 'text/vnd.wap.wml')
        else:
            self.answer(b'<html><head><title>Echo</title></head><body>get</body></html>', 'text/html')

    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length)
        self.report(body)
        self.answer(b'<html><head><title>Echo</title></head><body>%d</body></html>' % len(body), 'text/html')


server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print('port', server.server_address[1], flush=True)
server.serve_forever()
