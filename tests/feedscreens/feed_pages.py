# The feed screens' server on 127.0.0.1 ("port N" first), on the tests' page
# server (tests/net/page_server.py), over the feed files of tests/data/feeds
# (FEED_DIR). Paths:
#   /feed/<name>   after 1 s, the file, as application/atom+xml for
#                  names beginning "atom", else application/rss+xml; 404
#                  when missing
#   /slow/<name>   the same after 5 s
#   /page/<name>   an HTML page whose head links /feed/<name> (rel
#                  "alternate", the feed's type, the title "Linked <name>")
#   /slowpage/<name>  the same linking /slow/<name>
# It prints "get <path>" for every request.
import os, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'net'))
import page_server

FOLDER = os.environ.get('FEED_DIR', '.')


def feed_type(name):
    return 'application/atom+xml' if name.startswith('atom') else 'application/rss+xml'


class Handler(page_server.PageHandler):
    def do_GET(self):
        print('get %s' % self.path, flush=True)
        parts = self.path.split('/')
        name = os.path.basename(parts[2]) if len(parts) == 3 else ''
        path = os.path.join(FOLDER, name)
        if parts[1:2] in (['feed'], ['slow']) and name and os.path.isfile(path):
            time.sleep(5 if parts[1] == 'slow' else 1)
            with open(path, 'rb') as f:
                self.send(200, feed_type(name), f.read())
            return
        if parts[1:2] in (['page'], ['slowpage']) and name:
            where = 'slow' if parts[1] == 'slowpage' else 'feed'
            body = ('<html><head><title>Page %s</title>'
                    '<link rel="alternate" type="%s" title="Linked %s" href="/%s/%s">'
                    '</head><body><p>A page with a feed.</p></body></html>' % (name, feed_type(name), name, where, name))
            self.send(200, 'text/html', body.encode())
            return
        self.send(404, 'text/html', b'<html><body>missing</body></html>')


page_server.serve(Handler)
