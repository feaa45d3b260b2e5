# The pages of the browser view's tests, on 127.0.0.1 with a port of the
# system's choice ("port N" first). Every request is printed as one line:
# "req <path>". Paths:
#   /page/N        an HTML page titled "Page N" with the text "PAGE N TEXT",
#                  with Expires and Last-Modified headers
#   /bare          an HTML page without those headers, titled "Bare"
#   /rsslink       a page with a relative RSS link titled "The Feed"
#   /longfeed      a page whose RSS link is longer than 255 characters
#   /feed          an RSS document
#   /audio         audio/mpeg bytes (any query)
#   /zip           application/zip bytes
#   /missing       404 with an HTML body
#   /untitled      an HTML page without a title
#   /neterror      an HTML page titled "Network Error"
#   /tricky        a page titled 'a </TITLE> & b'
#   /wide          a page whose title is 200 two-byte characters
#   /slow          half a page, then nothing for 20 s
#   /long          a page of 200 paragraphs titled "Long"
#   /form          a page with a text input (value "hello") and a text area
#   /links         a page that is one long link to /seen
#   /seen          a page titled "From " and the request's Referer
#   /fields        a GET form to /got: text input q, password pw, text area
#                  t, hidden h, checked box c, unchecked box d, submit go,
#                  submit button b; then a disabled and a read-only input
#   /postform      a POST form with a text input
#   /got           prints "form <JSON of the decoded query pairs>", a page
#                  titled "Got"
import os, sys
from urllib.parse import urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'net'))
from page_server import PageHandler, serve


def page(title, body):
    head = b'<html><head>' + (b'<title>' + title + b'</title>' if title is not None else b'') + b'</head>'
    return head + b'<body>' + body + b'</body></html>'


class Handler(PageHandler):
    def do_GET(self):
        print('req', self.path, flush=True)
        p = urlsplit(self.path).path
        html = 'text/html; charset=utf-8'
        if p.startswith('/page/'):
            n = p[6:].encode()
            self.send(200, html, page(b'Page ' + n, b'<p>PAGE ' + n + b' TEXT</p>'),
                      [('Expires', 'Thu, 01 Dec 2044 16:00:00 GMT'),
                       ('Last-Modified', 'Tue, 15 Nov 1994 12:45:26 GMT')])
        elif p == '/bare':
            self.send(200, html, page(b'Bare', b'<p>bare</p>'))
        elif p == '/rsslink':
            self.send(200, html, b'<html><head><title>Has Feed</title>'
                      b'<link rel="alternate" type="application/rss+xml" href="feed" title="The Feed">'
                      b'</head><body><p>feeds</p></body></html>')
        elif p == '/longfeed':
            href = b'/feed?' + b'x' * 300
            self.send(200, html, b'<html><head><title>Long Feed</title>'
                      b'<link rel="alternate" type="application/rss+xml" href="' + href + b'" title="Long">'
                      b'</head><body><p>long</p></body></html>')
        elif p == '/feed':
            self.send(200, 'application/rss+xml', b'<?xml version="1.0"?><rss version="2.0"><channel>'
                      b'<title>F</title><item><title>one</title></item></channel></rss>')
        elif p == '/audio':
            self.send(200, 'audio/mpeg', b'ID3' + bytes(range(256)) * 4)
        elif p == '/zip':
            self.send(200, 'application/zip', b'PK\x03\x04' + bytes(64))
        elif p == '/missing':
            self.send(404, html, page(b'Not Here', b'<p>gone</p>'))
        elif p == '/untitled':
            self.send(200, html, page(None, b'<p>no title</p>'))
        elif p == '/neterror':
            self.send(200, html, page(b'Network Error', b'<p>err</p>'))
        elif p == '/tricky':
            self.send(200, html, page(b'a &lt;/TITLE&gt; &amp; b', b'<p>tricky</p>'))
        elif p == '/wide':
            self.send(200, html, page('\u00e9'.encode() * 200, b'<p>wide</p>'))
        elif p == '/long':
            body = b''.join(b'<p>LINE %d OF THE LONG PAGE</p>' % i for i in range(200))
            self.send(200, html, page(b'Long', body))
        elif p == '/form':
            self.send(200, html, page(b'Form', b'<form action="/page/9"><p>name</p>'
                                      b'<input type="text" name="q" value="hello">'
                                      b'<textarea name="t">area</textarea></form>'))
        elif p == '/links':
            self.send(200, html, page(b'Links', b'<p><a href="/seen">' + b'LINK TEXT ' * 600 + b'</a></p>'))
        elif p == '/seen':
            self.send(200, html, page(b'From ' + self.headers.get('Referer', '').encode(), b'<p>seen</p>'))
        elif p == '/fields':
            self.send(200, html, page(b'Fields', b'<form action="/got?old=1" method="get"><p>name</p>'
                                      b'<input type="text" name="q" value="hello"><p>pass</p>'
                                      b'<input type="password" name="pw" value="s3cret"><p>area</p>'
                                      b'<textarea name="t">area</textarea><p>more</p>'
                                      b'<input type="hidden" name="h" value="x y&amp;z">'
                                      b'<input type="checkbox" name="c" value="yes" checked>'
                                      b'<input type="checkbox" name="d">'
                                      b'<input type="submit" name="go" value="Send">'
                                      b' <button name="b" value="B">PRESS</button></form>'
                                      b'<p>AFTER THE FORM</p><input name="off" value="disabled" disabled>'
                                      b'<p>fixed</p><input name="ro" value="read only" readonly>'))
        elif p == '/postform':
            self.send(200, html, page(b'Post', b'<form action="/got" method="post"><p>name</p>'
                                      b'<input type="text" name="q" value="kept"></form>'))
        elif p == '/got':
            import json
            from urllib.parse import parse_qsl
            pairs = parse_qsl(urlsplit(self.path).query, keep_blank_values=True)
            print('form', json.dumps(pairs), flush=True)
            self.send(200, html, page(b'Got', b'<p>got</p>'))
        elif p == '/slow':
            body = page(b'Slow', b'<p>slow</p>' + b' ' * 4000)
            self.send_stalled('text/html', body)
        else:
            self.send(404, 'text/plain', b'no such page')


serve(Handler)
