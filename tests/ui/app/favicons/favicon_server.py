# The favicon tests' server on 127.0.0.1 ("port N" first). It serves the
# files of the folder named by FAVICON_DIR and prints one line per request:
# "req <path>". Paths:
#   /page/<name>   an HTML page whose icon link names /icons/<name>
#   /bare          an HTML page without an icon link
#   /icons/<name>  the file <name> of the folder, typed by its extension
#                  (.png, .gif, .ico, .html); 404 when it is missing
import http.server, os, sys

import page_server

FOLDER = os.environ.get('FAVICON_DIR', '.')
TYPES = {'.png': 'image/png', '.gif': 'image/gif', '.ico': 'image/x-icon', '.html': 'text/html'}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, ctype, body):
        self.send_response(status)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        page_server.say('req ' + self.path)
        if self.path.startswith('/page/'):
            name = self.path[len('/page/'):]
            page = ('<html><head><title>Icon %s</title><link rel="icon" href="/icons/%s"></head>'
                    '<body><p>page</p></body></html>' % (name, name))
            self.send(200, 'text/html', page.encode())
        elif self.path == '/bare':
            self.send(200, 'text/html', b'<html><head><title>Bare</title></head><body>x</body></html>')
        elif self.path.startswith('/icons/'):
            name = os.path.basename(self.path[len('/icons/'):])
            path = os.path.join(FOLDER, name)
            if not os.path.isfile(path):
                self.send(404, 'text/html', b'<html><body>missing</body></html>')
                return
            with open(path, 'rb') as f:
                body = f.read()
            self.send(200, TYPES.get(os.path.splitext(name)[1], 'application/octet-stream'), body)
        else:
            self.send(404, 'text/html', b'<html><body>missing</body></html>')


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print('port %d' % server.server_address[1], flush=True)
server.serve_forever()
