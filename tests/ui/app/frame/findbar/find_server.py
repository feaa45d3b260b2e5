# The pages of the find bar's tests, on the tests' page server
# (tests/common/net/page_server.py). Paths:
#   /fruit   a page of fruit words in mixed case, with a word far down
#   other    404
import os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'common', 'net'))
from page_server import PageHandler, serve

PARAGRAPHS = [
    'Apple pie and apple juice.',
    'An APPLE a day.',
    'Banana split with cream.',
    'Caf\u00e9 and CAF\u00c9 au lait.',
] + ['Filler line number %d of the fruit page.' % i for i in range(60)] + ['The last word is kiwi.']


class Handler(PageHandler):
    def do_GET(self):
        if self.path == '/fruit':
            body = ''.join('<p>%s</p>' % p for p in PARAGRAPHS)
            data = ('<html><head><title>Fruit</title></head><body>%s</body></html>' % body).encode('utf-8')
            self.send(200, 'text/html; charset=utf-8', data)
        else:
            self.send(404, 'text/plain', b'no such page')


serve(Handler)
