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
#                  titled "Got"; a POST prints "post <content type>" and
#                  "form <JSON>": urlencoded bodies as their decoded pairs
#                  (urllib.parse.parse_qsl), multipart bodies as [name,
#                  file name or null, text] of each part (the email parser)
#   /kinds         a POST form to /got of every control kind: text with
#                  maxlength 5, password, text area, checked and unchecked
#                  boxes, a radio group, a select list, a list of several,
#                  hidden, disabled, read-only, an image input, reset and
#                  plain buttons, two submit buttons (one with formaction
#                  /got?alt=1 and formmethod get)
#   /upload        a multipart POST form to /got: text q, file inputs up
#                  and none (value in the markup), a submit button
#   /tofileform    a POST form whose action is a file:/// URL
#   /euckr         an EUC-KR page with a GET form to /got, whose query the
#                  server decodes as EUC-KR when it is no UTF-8
#   /secret/basic  Basic login "user" / "right" (realm "Corvane Test"):
#                  401 until then; prints "auth <Authorization or ->"
#   /vault/digest  the same with Digest (MD5, qop auth)
#   /agent         prints "agent <User-Agent or ->", a page titled "Agent"
#   /setcookie     sets the cookie "memo=kept" (path /), a page "Cookie Set"
#   /cookie        prints "cookie <Cookie or ->", a page titled "Cookie"
#                  (the last three are never to be cached)
import os, sys
from urllib.parse import urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'common', 'net'))
from page_server import PageHandler, serve


def page(title, body):
    head = b'<html><head>' + (b'<title>' + title + b'</title>' if title is not None else b'') + b'</head>'
    return head + b'<body>' + body + b'</body></html>'


KINDS = (b'<form action="/got" method="post">'
         b'<input type="text" name="short" maxlength="5" value="ab"><p>pw</p>'
         b'<input type="password" name="pw" value="s3cret"><p>area</p>'
         b'<textarea name="t">one</textarea><p>boxes</p>'
         b'<input type="checkbox" name="c1" value="yes" checked> <input type="checkbox" name="c2" value="no">'
         b'<p>radios</p><input type="radio" name="r" value="a" checked> <input type="radio" name="r" value="b">'
         b'<p>select</p><select name="s"><option value="x">Ex</option><option value="y">Why</option></select>'
         b'<p>several</p><select name="m" multiple><option value="m1" selected>M1</option>'
         b'<option value="m2">M2</option><option value="m3" selected>M3</option></select>'
         b'<input type="hidden" name="h" value="hid">'
         b'<input name="off" value="no" disabled><input name="ro" value="kept" readonly>'
         b'<fieldset disabled><input name="fs" value="no"></fieldset>'
         b'<input type="reset" name="rs" value="Reset"><input type="button" name="bt" value="Plain">'
         b'<p>send</p><input type="submit" name="go" value="Send">'
         b' <input type="submit" name="alt" value="Alt" formaction="/got?alt=1" formmethod="get">'
         b'</form>')
UPLOAD = (b'<form action="/got" method="post" enctype="multipart/form-data"><p>name</p>'
          b'<input type="text" name="q" value="caf\xc3\xa9"><p>file</p><input type="file" name="up">'
          b'<p>other</p><input type="file" name="none" value="/etc/passwd">'
          b'<p>send</p><input type="submit" name="go" value="Up"></form>')


def form_pairs(handler):
    # The pairs a POST to /got sent, as the server's parsers read them.
    import json
    from urllib.parse import parse_qsl
    length = int(handler.headers.get('Content-Length', '0'))
    body = handler.rfile.read(length)
    ctype = handler.headers.get('Content-Type', '')
    print('post', ctype.split(';')[0], flush=True)
    if ctype.startswith('multipart/'):
        from email import policy
        from email.parser import BytesParser
        message = BytesParser(policy=policy.compat32).parsebytes(
            b'Content-Type: ' + ctype.encode() + b'\r\n\r\n' + body)
        parts = []
        for part in message.get_payload() if message.is_multipart() else []:
            data = part.get_payload(decode=True) or b''
            parts.append([part.get_param('name', header='content-disposition'), part.get_filename(),
                          data.decode('utf-8', 'replace'), part.get_content_type() if part.get_filename() is not None else None])
        print('form', json.dumps(parts), flush=True)
    else:
        print('form', json.dumps(parse_qsl(body.decode('ascii'), keep_blank_values=True)), flush=True)


DIGEST_NONCE = 'c0ffee0123456789'


def authorised(handler, scheme):
    # Whether the request carries the login user / right for the scheme.
    import base64, hashlib
    value = handler.headers.get('Authorization', '')
    print('auth', value if value else '-', flush=True)
    if scheme == 'basic':
        return value == 'Basic ' + base64.b64encode(b'user:right').decode()
    if not value.startswith('Digest '):
        return False
    from urllib.request import parse_keqv_list, parse_http_list
    f = parse_keqv_list(parse_http_list(value[7:]))
    md5 = lambda t: hashlib.md5(t.encode()).hexdigest()
    ha1 = md5('%s:%s:%s' % (f.get('username'), 'Corvane Test', 'right'))
    ha2 = md5('%s:%s' % (handler.command, f.get('uri')))
    if f.get('qop'):
        want = md5(':'.join([ha1, f.get('nonce', ''), f.get('nc', ''), f.get('cnonce', ''), f['qop'], ha2]))
    else:
        want = md5(':'.join([ha1, f.get('nonce', ''), ha2]))
    return f.get('username') == 'user' and f.get('response') == want and f.get('nonce') == DIGEST_NONCE


class Handler(PageHandler):
    def do_POST(self):
        print('req POST', self.path, flush=True)
        if urlsplit(self.path).path == '/got':
            form_pairs(self)
            self.send(200, 'text/html; charset=utf-8', page(b'Got', b'<p>got</p>'))
        else:
            self.send(404, 'text/plain', b'no such page')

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
        elif p == '/zoomed':
            self.send(200, html, b'<html><head><title>Zoomed</title><meta name="x-marlune-zoom" content="150">'
                      b'</head><body><p>zoomed</p></body></html>')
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
        elif p == '/kinds':
            self.send(200, html, page(b'Kinds', KINDS))
        elif p == '/upload':
            self.send(200, html, page(b'Upload', UPLOAD))
        elif p == '/tofileform':
            self.send(200, html, page(b'To File', b'<form action="file:///corefiles/a.htm" method="post">'
                                      b'<input name="q" value="v"><input type="submit" name="go" value="Go"></form>'))
        elif p == '/euckr':
            # "Hangul" in the field, the title in EUC-KR as well.
            self.send(200, 'text/html; charset=euc-kr',
                      page('\ud55c\uae00'.encode('euc-kr'),
                           b'<form action="/got"><input name="k" value="' + '\ud55c'.encode('euc-kr') +
                           b'"><input type="submit" name="go" value="Go"></form>'))
        elif p in ('/secret/basic', '/vault/digest'):
            scheme = p[p.rindex('/') + 1:]
            if authorised(self, scheme):
                self.send(200, html, page(b'Inside', b'<p>inside</p>'))
            else:
                challenge = ('Basic realm="Corvane Test"' if scheme == 'basic' else
                             'Digest realm="Corvane Test", nonce="%s", qop="auth", algorithm=MD5' % DIGEST_NONCE)
                self.send(401, html, page(b'Refused', b'<p>refused</p>'), [('WWW-Authenticate', challenge)])
        elif p == '/got':
            import json
            from urllib.parse import parse_qsl
            query = urlsplit(self.path).query
            try:
                pairs = parse_qsl(query, keep_blank_values=True, errors='strict')
            except UnicodeDecodeError:
                # The form of a page in EUC-KR sends its bytes.
                pairs = parse_qsl(query, keep_blank_values=True, encoding='euc-kr', errors='strict')
            print('form', json.dumps(pairs), flush=True)
            self.send(200, html, page(b'Got', b'<p>got</p>'))
        elif p in ('/agent', '/setcookie', '/cookie'):
            fresh = [('Cache-Control', 'no-store')]
            if p == '/agent':
                print('agent', self.headers.get('User-Agent', '-'), flush=True)
                self.send(200, html, page(b'Agent', b'<p>agent</p>'), fresh)
            elif p == '/setcookie':
                self.send(200, html, page(b'Cookie Set', b'<p>set</p>'), fresh + [('Set-Cookie', 'memo=kept; Path=/')])
            else:
                print('cookie', self.headers.get('Cookie', '-'), flush=True)
                self.send(200, html, page(b'Cookie', b'<p>cookie</p>'), fresh)
        elif p == '/slow':
            body = page(b'Slow', b'<p>slow</p>' + b' ' * 4000)
            self.send_stalled('text/html', body)
        else:
            self.send(404, 'text/plain', b'no such page')


serve(Handler)
