# The feed screens' server on 127.0.0.1 ("port N" first), on the tests' page
# server (tests/common/net/page_server.py), over the feed files of tests/data/feeds
# (FEED_DIR). Paths:
#   /feed/<name>   after 1 s, the file, as application/atom+xml for
#                  names beginning "atom", else application/rss+xml; 404
#                  when missing
#   /slow/<name>   the same after 5 s
#   /page/<name>   an HTML page whose head links /feed/<name> (rel
#                  "alternate", the feed's type, the title "Linked <name>")
#   /slowpage/<name>  the same linking /slow/<name>
#   /held/<name>?gate=F  the file once the file F exists (at most 30 s)
#   /heldpage/<name>?gate=F  the same as /page/ linking /held/<name>?gate=F
#   /twopage       an HTML page linking /feed/rss20.xml and /feed/atom10.xml
#   /local/<name>  at once, an RSS 2.0 document (served as application/rss+xml)
#                  whose items link pages of this server: "Alpha" to
#                  /article/alpha, "beta" relatively to article/beta,
#                  "Gamma" to a javascript: URL, "Delta" to nothing
#   .../article/<n>  a small HTML page
# It prints "get <path>" when a request comes and "done <path>" once the
# answer to a /feed/ or /slow/ request is sent.
import os, sys, time
from urllib.parse import urlsplit, parse_qs

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'common', 'net'))
import page_server

FOLDER = os.environ.get('FEED_DIR', '.')


LOCAL_FEED = '''<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel><title>Local News</title><link>/</link>
<item><title>Alpha</title><link>/article/alpha</link><description>The first</description>
<pubDate>Mon, 01 Jun 2020 10:00:00 GMT</pubDate></item>
<item><title>beta</title><link>article/beta</link><description>The second</description>
<pubDate>Tue, 02 Jun 2020 10:00:00 GMT</pubDate></item>
<item><title>Gamma</title><link>javascript:alert(1)</link><description>A script</description>
<pubDate>Wed, 03 Jun 2020 10:00:00 GMT</pubDate></item>
<item><title>Delta</title><description>No link</description>
<pubDate>Thu, 04 Jun 2020 10:00:00 GMT</pubDate></item>
</channel></rss>
'''


def feed_type(name):
    return 'application/atom+xml' if name.startswith('atom') else 'application/rss+xml'


class Handler(page_server.PageHandler):
    def do_GET(self):
        page_server.say('get %s' % self.path)
        split = urlsplit(self.path)
        gate = parse_qs(split.query).get('gate', [''])[0]
        parts = split.path.split('/')
        name = os.path.basename(parts[2]) if len(parts) == 3 else ''
        path = os.path.join(FOLDER, name)
        if parts[1:2] == ['held'] and name and gate and os.path.isfile(path):
            deadline = time.monotonic() + 30
            while not os.path.exists(gate) and time.monotonic() < deadline:
                time.sleep(0.02)
            with open(path, 'rb') as f:
                self.send(200, feed_type(name), f.read())
            page_server.say('done %s' % self.path)
            return
        if parts[1:2] == ['heldpage'] and name and gate:
            body = ('<html><head><title>Page %s</title>'
                    '<link rel="alternate" type="%s" title="Linked %s" href="/held/%s?gate=%s">'
                    '</head><body><p>A page with a feed.</p></body></html>' % (name, feed_type(name), name, name, gate))
            self.send(200, 'text/html', body.encode())
            return
        if parts[1:2] in (['feed'], ['slow']) and name and os.path.isfile(path):
            time.sleep(5 if parts[1] == 'slow' else 1)
            with open(path, 'rb') as f:
                self.send(200, feed_type(name), f.read())
            page_server.say('done %s' % self.path)
            return
        if parts[1:2] in (['page'], ['slowpage']) and name:
            where = 'slow' if parts[1] == 'slowpage' else 'feed'
            body = ('<html><head><title>Page %s</title>'
                    '<link rel="alternate" type="%s" title="Linked %s" href="/%s/%s">'
                    '</head><body><p>A page with a feed.</p></body></html>' % (name, feed_type(name), name, where, name))
            self.send(200, 'text/html', body.encode())
            return
        if self.path == '/twopage':
            body = ('<html><head><title>Two feeds</title>'
                    '<link rel="alternate" type="application/rss+xml" title="First feed" href="/feed/rss20.xml">'
                    '<link rel="alternate" type="application/atom+xml" title="Second feed" href="/feed/atom10.xml">'
                    '</head><body><p>Two feeds.</p></body></html>')
            self.send(200, 'text/html', body.encode())
            return
        if parts[1:2] == ['local'] and name:
            self.send(200, 'application/rss+xml', LOCAL_FEED.encode())
            return
        if len(parts) >= 3 and parts[-2] == 'article' and parts[-1]:
            article = os.path.basename(parts[-1])
            self.send(200, 'text/html', ('<html><head><title>Article %s</title></head><body><p>%s</p></body></html>'
                                         % (article, article)).encode())
            return
        self.send(404, 'text/html', b'<html><body>missing</body></html>')
        if parts[1:2] in (['feed'], ['slow']):
            page_server.say('done %s' % self.path)


page_server.serve(Handler)
