# The feed tests' server on 127.0.0.1 ("port N" first), on the tests' page
# server (tests/common/net/page_server.py). It serves the files of the folder named
# by FEED_DIR and prints "begin <path> <requests in flight>" when a request
# arrives and "end <path>" when its answer is sent. Paths:
#   /feed/<name>[?charset=C]  the file as application/rss+xml, with
#                             "; charset=C" when asked; 404 when missing
#   /slow/<name>              the same after 0.3 s (requests stay in flight)
#   /missing                  404
import os, sys, threading, time, urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'common', 'net'))
import page_server

FOLDER = os.environ.get('FEED_DIR', '.')
lock = threading.Lock()
active = 0


class Handler(page_server.PageHandler):
    def do_GET(self):
        global active
        with lock:
            active += 1
            page_server.say('begin %s %d' % (self.path, active))
        try:
            self.answer()
        finally:
            with lock:
                active -= 1
                page_server.say('end %s' % self.path)

    def answer(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.split('/')
        if len(parts) == 3 and parts[1] in ('feed', 'slow'):
            path = os.path.join(FOLDER, os.path.basename(parts[2]))
            if os.path.isfile(path):
                if parts[1] == 'slow':
                    time.sleep(0.3)
                ctype = 'application/rss+xml'
                if 'charset' in query:
                    ctype += '; charset=' + query['charset'][0]
                with open(path, 'rb') as f:
                    self.send(200, ctype, f.read())
                return
        self.send(404, 'text/html', b'<html><body>missing</body></html>')


page_server.serve(Handler)
