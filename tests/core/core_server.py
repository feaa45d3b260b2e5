# The pages of the core engine's tests, on 127.0.0.1 with a port of the
# system's choice ("port N" first). Every request is printed as one line:
# "req <method> <path> <json of the header fields>". Paths:
#   /plain              an HTML page titled "Plain Page" with a link to /meta
#   /moved              301 to /plain
#   /missing            404 with an HTML body titled "Not Here"
#   /slow               a head and half an HTML page, then nothing for 20 s
#   /audio              audio/mpeg bytes
#   /feed               an RSS document
#   /meta               meta elements, feed and icon links, Expires and
#                       Last-Modified headers
#   /title?cs=C&t=HEX   a page whose title is the bytes HEX, declared in the
#                       charset C (in the Content-Type; none when C is empty)
#   /form               a page with a text field and a select list
#   /tofile             a page whose only link goes to file:///corefiles/a.htm
#   /para               three paragraphs "THE"
#   /long               one paragraph of 60 words "HHHH"
#   /lines[?n=N]        80 (or N) paragraphs "Line N"
#   /coloured           a body with bgcolor #336699 and one paragraph
#   /linked             plain text and a link in one paragraph
#   /spans              one paragraph of 240 spans "Part N of the paragraph"
import json, os, sys
from urllib.parse import urlsplit, parse_qs

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'net'))
from page_server import PageHandler, serve

PLAIN = (b'<html><head><title>Plain Page</title></head><body>'
         b'<p>Hello &amp; welcome</p><a href="/meta">Meta</a></body></html>')
MISSING = b'<html><head><title>Not Here</title></head><body>gone</body></html>'
META = (b'<html><head><title>Meta Page</title>'
        b'<meta name="x-marlune-zoom" content="150">'
        b'<meta name="x-marlune-content" content="standard">'
        b'<link rel="alternate" type="application/rss+xml" href="/feed" title="The Feed">'
        b'<link rel="icon" href="/icons/site.png">'
        b'</head><body>meta</body></html>')
FEED = (b'<?xml version="1.0"?><rss version="2.0"><channel><title>F</title>'
        b'<item><title>one</title></item></channel></rss>')
FORM = (b'<html><head><title>Form Page</title></head><body><form>'
        b'<input type="text" name="q" value="start">'
        b'<select name="s"><option value="a">Alpha</option><option value="b">Beta</option></select>'
        b'</form><a href="/plain">Plain</a></body></html>')
PARA = b'<html><head><title>Para</title></head><body><p>THE</p><p>THE</p><p>THE</p></body></html>'
LONG = b'<html><body><p>' + b'HHHH ' * 60 + b'</p></body></html>'
def lines(n):
    return b'<html><body>' + b''.join(b'<p>Line %d</p>' % i for i in range(1, n + 1)) + b'</body></html>'


LINES = lines(80)
COLOURED = b'<html><body bgcolor="#336699"><p>THE</p></body></html>'
LINKED = b'<html><body><p>plain <a href="/plain">LINK</a></p></body></html>'
TOFILE = b'<html><head><title>To File</title></head><body><a href="file:///corefiles/a.htm">f</a></body></html>'


PAGES = {'/para': PARA, '/long': LONG, '/lines': LINES, '/coloured': COLOURED, '/linked': LINKED}
PAGES['/spans'] = (b'<html><body><p>' + b''.join(b'<span>Part %d of the paragraph</span> ' % i for i in range(240))
                   + b'</p></body></html>')


class Handler(PageHandler):
    def do_GET(self):
        print('req', self.command, self.path, json.dumps(dict(self.headers.items())), flush=True)
        url = urlsplit(self.path)
        q = parse_qs(url.query, keep_blank_values=True)
        p = url.path
        if p == '/plain':
            self.send(200, 'text/html', PLAIN)
        elif p == '/moved':
            self.send(301, 'text/html', b'', [('Location', '/plain')])
        elif p == '/missing':
            self.send(404, 'text/html', MISSING)
        elif p == '/slow':
            body = PLAIN + b' ' * 4000
            self.send_stalled('text/html', body)
        elif p == '/audio':
            self.send(200, 'audio/mpeg', b'ID3' + bytes(range(256)) * 8)
        elif p == '/feed':
            self.send(200, 'application/rss+xml', FEED)
        elif p == '/meta':
            self.send(200, 'text/html; charset=utf-8', META,
                      [('Expires', 'Thu, 01 Dec 2044 16:00:00 GMT'),
                       ('Last-Modified', 'Tue, 15 Nov 1994 12:45:26 GMT')])
        elif p == '/title':
            cs = q.get('cs', ['utf-8'])[0]
            title = bytes.fromhex(q.get('t', [''])[0])
            body = b'<html><head><title>' + title + b'</title></head><body>t</body></html>'
            self.send(200, 'text/html; charset=' + cs if cs else 'text/html', body)
        elif p == '/form':
            self.send(200, 'text/html', FORM)
        elif p == '/tofile':
            self.send(200, 'text/html', TOFILE)
        elif p == '/lines' and q.get('n', [''])[0].isdigit():
            self.send(200, 'text/html', lines(min(int(q['n'][0]), 1000)))
        elif p in PAGES:
            self.send(200, 'text/html', PAGES[p])
        else:
            self.send(404, 'text/plain', b'no such page')


serve(Handler)
