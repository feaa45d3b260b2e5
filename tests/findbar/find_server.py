# The pages of the find bar's tests, on 127.0.0.1 with a port of the
# system's choice ("port N" first). Paths:
#   /fruit   a page of fruit words in mixed case, with a word far down
#   other    404
import http.server


PARAGRAPHS = [
    'Apple pie and apple juice.',
    'An APPLE a day.',
    'Banana split with cream.',
    'Caf\u00e9 and CAF\u00c9 au lait.',
] + ['Filler line number %d of the fruit page.' % i for i in range(60)] + ['The last word is kiwi.']


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == '/fruit':
            body = ''.join('<p>%s</p>' % p for p in PARAGRAPHS)
            data = ('<html><head><title>Fruit</title></head><body>%s</body></html>' % body).encode('utf-8')
            self.send_response(200)
            self.send_header('Content-Type', 'text/html; charset=utf-8')
        else:
            data = b'no such page'
            self.send_response(404)
            self.send_header('Content-Type', 'text/plain')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


srv = Server(('127.0.0.1', 0), Handler)
print('port', srv.server_address[1], flush=True)
srv.serve_forever()
