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
#   /styled             an external style sheet (silver page, @import chain),
#                       images in every format with and without sizes, a
#                       missing image, a tiled background and local URLs
#   /img/NAME.EXT       a solid picture of the format EXT (png, jpg, gif,
#                       bmp, wbmp, ico): red, blue, ... by NAME; 404 else;
#                       w=W&h=H give its size (20 by 10 by default)
#   /stored?k=K[&last=L][&cookies=N]
#                       a page of 20 pictures (90 KB bitmaps) that may be kept a day
#                       (/img/...&cache=1), which goes on to /stored?k=K+1
#                       after half a second while K is below L; its answer
#                       sets N cookies keptI=vI (kept a day, path /)
#   /img/...&cache=1    the picture with "Cache-Control: max-age=86400"
# Any path answers after a wait of "after" milliseconds when the query
# gives one.
#   /sheet.css          body silver, .blue boxes blue, @import /deep/1.css
#   /deep/N.css         @import /deep/N+1.css and a rule for class dN
#   /anchors            80 paragraphs with ids p1..p80 and links to #p60
#                       and #top
#   /eucform            an EUC-KR page: a GET form to /echo (field k, submit
#                       go) and a POST form to /echo (field p, a password pw,
#                       submit send)
#   /echo               a page titled "Echo"; a POST prints "body <bytes>"
#   /login              a login form titled "Login" (user, password pass,
#                       POST to /echo); /login/hidden [hidden, password],
#                       /login/pwfirst [password, text], /login/two [text,
#                       password old, password new]
#   /login/big          the login form of /login with no page margin and
#                       two fields of 600 by 40 (46 rows with their frames)
#                       one under the other, user then password pass
#   /frames?other=P     a frameset: /plain, then /login of port P
#   /brokenframes?other=P  a frameset: /missing, then /login of port P
#   /iframe?other=P     a paragraph and an iframe of /login of port P
#   /fresh              a page titled "Fresh" that expires in 2044
#   /etag               a page titled "Tagged" with the entity tag "v1" and
#                       a Last-Modified date, without a lifetime of its
#                       own: 304 when If-None-Match names "v1"
#   /equiv              a page titled "Equiv" without cache headers whose
#                       http-equiv Expires is thirty days ahead
#   /refresh?to=PATH    a page titled "Refresh" whose http-equiv Refresh
#                       loads PATH at once (itself again without "to")
#   /focus              links First (/plain) and Second (/echo?second), a
#                       check box, a disabled field and a text field q, then
#                       40 lines and a link Last (/plain?last)
#   /boxes              a paragraph, a box 100 px high (border 1 px, overflow
#                       auto) of 20 lines "Box N" 25 px apart, then 40 lines
#   /diff/NAME[?probe=1]  block, inline and table pages (NAME blocks, inline,
#                       table) in DejaVu Sans 16 px whose elements have ids;
#                       with probe a 480 px wide root, the device's fonts
#                       (DejaVu Sans alone, its bold and italic made from
#                       it; lines as high as the font's size, the pitch the
#                       device's faces have) and a script that
#                       writes each element's getBoundingClientRect into
#                       the root's data-boxes (tests/standins/core/chromium_boxes.py)
#   /img/anim.gif       a GIF of two frames: magenta, then cyan
#   /combined           floats, a table, an ordered list, backgrounds,
#                       borders and /img/anim.gif
#   /inline             pictures the page carries in "data:" URLs: a
#                       200 by 100 table (border="0") with a navy base64
#                       PNG background, a lime base64 GIF and a red
#                       percent-encoded PNG at 40 by 30, and one broken
#                       base64 picture
#   /icon?href=H&rel=R  a page with a link of rel R (default "icon") to H
#   /arrive             a linked sheet (gold page, @import of a rule that
#                       makes .boxed 40 px high and teal), a PNG, a JPEG, a
#                       GIF and a BMP of 200 by 100 and an icon shown at 100
#                       by 100, with sizes, a picture without size
#                       attributes above a lime bar, and a box whose
#                       background is a picture: each of them answered after
#                       the wait the page's "after" gives (ms, default 800)
#   /kept?n=N           a page titled "Kept N" (a visit of its own for the
#                       history)
#   /hoard?n=N&kb=K     a page titled "Hoard N" whose body carries K
#                       kilobytes (at most 4000) of comment, kept a day
#                       (Cache-Control max-age): a page that fills the cache
#   /pictures?n=N       N pictures of 40 by 30 (/img/red.png?n=I, each its own
#                       URL), each answered after "after" ms
#   /tall?px=H          a page H pixels high without margins: white, its first
#                       10 pixels a blue band, its last 40 a red bar "END"
#                       with the id "end", between them a link to #end, rows
#                       "Row N" 20 pixels apart (the 51st, 1040 pixels
#                       down, is the word "needle") and 200 empty pixels
#                       above the bar
#   /bench              200 KB of styled paragraphs with 20 pictures
#                       (/img/red.png?n=N, each its own URL), a table and a
#                       list
#   /controls           form controls in their first states at fixed places
#                       (pixels from the page's top left; no margins, a
#                       10 px blue band on top): text inputs t1 "Alpha"
#                       (10,20), t2 "Bravo" (200,20), t3 "Charlie" (390,20);
#                       a text area ta "Delta" (10,60); check boxes c1
#                       checked (250,60) and c2 (280,60); radio buttons r
#                       one checked (250,90), two (280,90), three (310,90);
#                       a select s of Alpha a, Beta b (selected), Gamma g
#                       (10,120); a submit go "Send" (200,120), a button
#                       input "Press" (260,120), a button "Push" (320,120)
#                       and a reset (380,120); the form GETs /echo
#   /fields             a UTF-8 page of fields to type into, white, without
#                       margins: a GET form to /echo (text field t, 600 by 40
#                       at the page's top left, submit go) and at its right,
#                       650 px from the left, a POST form to /echo (text
#                       area a, 300 by 80, and under it submit send, 100 by
#                       30)
#   /text?kb=N          about N kilobytes (at most 8000) of plain text
#                       (text/plain): lines "Line I: ..." of words, then a
#                       line "finis", three lines of 60 underscores (long
#                       rules) and ten empty lines as its end
#   /typing             a UTF-8 page of fields typed into, at fixed places
#                       (no margins): a GET form to /echo without a submit
#                       button, text inputs t "ab" (10,20) and m of
#                       maxlength 3 (200,20); a POST form to /echo, a text
#                       area a "x" (10,60) and a submit send "Send" (10,140)
#   /news               a page titled "News" that announces two RSS feeds
#                       (/news/a.rss "News A", /news/b.rss "News B"); no
#                       margins, pale blue (#c0e0ff), the page filled by one
#                       link (/plain?from=news) of 200 words "NEWS" 80 px
#                       high in the page's colour
#   /news/a.rss         an RSS 2.0 channel "News A" of two items, "First
#                       story" and "Second story", each with a description
#                       and a link to /news/article?n=1 (and n=2)
#   /news/b.rss         an RSS 2.0 channel "News B" of one item (n=3)
#   /news/article?n=N   a page titled "Article N", no margins, teal
#                       (#008080) 2000 px high
#   /dl                 downloads: a white page without margins whose links
#                       are blocks 40 px high, one under the other from the
#                       top: /dl/song.mp3 (audio/mpeg, 200,000 bytes),
#                       /dl/clip.mp4 (video/mp4, 70,000 bytes), /dl/file.bin
#                       (application/octet-stream, 3,000,000 bytes),
#                       /dl/file.zip (application/zip, 30,000 bytes),
#                       /dl/att.mp3 (audio/mpeg, 300,000 bytes, sent as an
#                       attachment named "attached.mp3"), /dl/drop.mp3
#                       (audio/mpeg announced as 3,000,000 bytes; the server
#                       drops the connection after 1,500,000) and /dl/big.mp3
#                       (audio/mpeg, 3,000,000 bytes), then /dl/form: a
#                       white page without margins, a file input "up"
#                       600x60 at its top and under it a submit button
#                       "Send" 600x60, posting multipart to /dl/upload,
#                       which logs "upload <name> <file name or -> <size>
#                       intact|other" per part (intact: byte I is I modulo
#                       251), and last /dl/song.dd (an OMA download
#                       descriptor, application/vnd.oma.dd+xml, of
#                       /dl/object.mp3, audio/mpeg of 50,000 bytes, whose
#                       install-notify URL is /dl/notify, where a POST is
#                       logged as any other). Every file answers with a
#                       Last-Modified date, as a static file server does;
#                       every body's byte I is I modulo 251.
#   /tab?n=N            a page titled "Tab N" (N 1-4) without margins, all of
#                       one colour of its own: 1 #b22222, 2 #2e8b57, 3
#                       #4169e1, 4 #daa520
#   /scrapref           a page (white, no margins) whose one picture is a file
#                       of the device's scrap folder (file:///scrap/red.png,
#                       40 by 30): a page from the network never shows it
#   /photo              a page (white, no margins) with one magenta picture of
#                       600 by 240 (/img/magenta.png) at its top left
#   /tinytiles          a page without margins whose one box, 1200 by 900,
#                       has a navy picture of 1 by 1 (/img/navy.png?w=1&h=1)
#                       as its repeated background: a million tiles
#   /fs/top             a frameset page titled "Frame Set": cols 30%,* of frame
#                       "nav" (/fs/nav) and frame "right" (/fs/inner), and
#                       a noframes paragraph "No frames" on magenta
#   /fs/inner           a frameset page: rows 120,* of frame "banner"
#                       (/fs/fill?c=gold) and a nested frameset, cols *,*
#                       of frames "main" (/fs/fill?c=teal) and "side"
#                       (/fs/fill?c=navy)
#   /fs/nav             lime, no margins: a black 40 px link "GO" to
#                       /fs/fill?c=red targeted at "main" at its top, then
#                       lime down to a maroon band 100 px high 447 px down
#   /fs/fill?c=C        a page without margins all of colour C (gold, teal,
#                       navy, red)
import email.utils, io, json, os, sys, threading, time
import email.parser, email.utils, io, json, os, sys, threading, time
from urllib.parse import urlsplit, parse_qs

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'common', 'net'))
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
FIELDS = (b'<html><head><title>Fields</title></head><body style="margin:0;background:#ffffff">'
          b'<form action="/echo"><input name="t" style="width:600px;height:40px;font-size:24px">'
          b'<input type="submit" name="go" value="Go"></form>'
          b'<form action="/echo" method="post" style="position:absolute;left:650px;top:0;margin:0">'
          b'<textarea name="a" style="width:300px;height:80px;font-size:24px"></textarea><br>'
          b'<input type="submit" name="send" value="Send" style="width:100px;height:30px"></form></body></html>')
PARA = b'<html><head><title>Para</title></head><body><p>THE</p><p>THE</p><p>THE</p></body></html>'
LONG = b'<html><body><p>' + b'HHHH ' * 60 + b'</p></body></html>'
def lines(n):
    return b'<html><body>' + b''.join(b'<p>Line %d</p>' % i for i in range(1, n + 1)) + b'</body></html>'


LINES = lines(80)
COLOURED = b'<html><body bgcolor="#336699"><p>THE</p></body></html>'
LINKED = b'<html><body><p>plain <a href="/plain">LINK</a></p></body></html>'
TOFILE = b'<html><head><title>To File</title></head><body><a href="file:///corefiles/a.htm">f</a></body></html>'


# Solid pictures by name (colour) in each format the image object decodes.
COLOURS = {'red': (255, 0, 0), 'blue': (0, 0, 255), 'lime': (0, 255, 0), 'black': (0, 0, 0),
           'yellow': (255, 255, 0), 'navy': (0, 0, 128), 'magenta': (255, 0, 255)}


def picture(name, ext, size=(20, 10)):
    if name not in COLOURS:
        return None
    # 20 by 10 pixels unless asked otherwise, 16 by 16 for an icon.
    if ext == 'wbmp':
        # Type 0, no fixed header, width, height, rows of bits (1 white).
        w, h = 24, 10
        bit = 0xFF if name != 'black' else 0x00
        return bytes([0, 0, w, h]) + bytes([bit] * (w // 8) * h)
    from PIL import Image
    size = (16, 16) if ext == 'ico' else size
    image = Image.new('RGB', size, COLOURS[name])
    out = io.BytesIO()
    fmt = {'png': 'PNG', 'jpg': 'JPEG', 'gif': 'GIF', 'bmp': 'BMP', 'ico': 'ICO'}.get(ext)
    if not fmt:
        return None
    image.save(out, fmt, **({'quality': 95} if fmt == 'JPEG' else {}))
    return out.getvalue()


def animation():
    from PIL import Image
    first, second = Image.new('RGB', (20, 10), (255, 0, 255)), Image.new('RGB', (20, 10), (0, 255, 255))
    out = io.BytesIO()
    first.save(out, 'GIF', save_all=True, append_images=[second], duration=100, loop=0)
    return out.getvalue()


COMBINED = (b'<html><head><title>Combined</title><style>'
            b'body { font-family: "DejaVu Sans"; font-size: 14px; margin: 8px; background: #fffff0 }'
            b'.left { float: left; width: 120px; height: 60px; background: #336699; border: 2px solid #000;'
            b' margin-right: 8px }'
            b'.right { float: right; width: 80px; height: 40px; background: #cc3333 }'
            b'table { border-collapse: collapse; margin: 8px 0 } td, th { border: 1px solid #444; padding: 3px 6px }'
            b'th { background: #ddd } ol { color: #006600 }'
            b'</style></head><body><div class="left"></div><div class="right"></div>'
            b'<p>Text flows beside the floats: a paragraph long enough to wrap around the left box and on'
            b' below it, the way a page of the terminal shows its notes.</p>'
            b'<table><tr><th>Day</th><th>Pulse</th></tr><tr><td>Mon</td><td>72</td></tr>'
            b'<tr><td>Tue</td><td>68</td></tr></table>'
            b'<ol><li>Measure</li><li>Record</li><li>Send</li></ol>'
            b'<p><img src="/img/anim.gif" width="40" height="30"> first frame</p></body></html>')


STYLED = (b'<html><head><title>Styled</title><link rel="stylesheet" href="/sheet.css">'
          b'<link rel="stylesheet" href="file:///corefiles/local.css">'
          b'<style>.tile { background: url(/img/navy.png) repeat-x; height: 30px; width: 200px }</style>'
          b'</head><body>'
          b'<p id="sized"><img src="/img/red.png" width="40" height="30">'
          b'<img src="/img/blue.jpg" width="40" height="30">'
          b'<img src="/img/lime.gif" width="40" height="30">'
          b'<img src="/img/black.bmp" width="40" height="30">'
          b'<img src="/img/yellow.ico" width="40" height="30">'
          b'<img src="/img/missing.png" width="40" height="30"></p>'
          b'<p id="natural"><img src="/img/red.png"><img src="/img/blue.bmp"><img src="/img/black.wbmp">'
          b'<img src="file:///corefiles/local.png" width="10" height="10"></p>'
          b'<div class="tile"></div><div class="blue">blue</div></body></html>')
SHEET = (b'@import "/deep/1.css";\n'
         b'body { background-color: #c0c0c0 }\n'
         b'.blue { color: #0000ff; background-image: url(/img/red.png) }\n')
ANCHORS = (b'<html><body><p><a name="top" href="#p60">to sixty</a></p>'
           + b''.join(b'<p id="p%d">Line %d</p>' % (i, i) for i in range(1, 81))
           + b'<p><a href="#top">back</a></p></body></html>')


def inline_page():
    import base64
    from urllib.parse import quote_from_bytes
    b64 = lambda name, ext: base64.b64encode(picture(name, ext)).decode()
    return ('<html><head><title>Inline</title></head><body style="margin:0">'
            '<table border="0" cellspacing="0" cellpadding="0" width="200" height="100"'
            ' background="data:image/png;base64,%s"><tr><td>&nbsp;</td><td>&nbsp;</td></tr></table>'
            '<p style="margin:0"><img src="data:image/gif;base64,%s" width="40" height="30">'
            '<img src="data:image/png,%s" width="40" height="30">'
            '<img src="data:image/png;base64,iVBO=Rw0K" width="40" height="30"></p></body></html>'
            % (b64('navy', 'png'), b64('lime', 'gif'), quote_from_bytes(picture('red', 'png')))).encode()


def arrive_page(after):
    a = b'after=%d' % after
    return (b'<html><head><title>Arrive</title><link rel="stylesheet" href="/arrive.css?' + a + b'">'
            b'<style>.bg { width: 200px; height: 60px; background: url(/img/navy.png?w=200&h=60&' + a + b') }'
            b' body { margin: 0 } p { margin: 0 }</style></head><body>'
            b'<p><img src="/img/red.png?w=200&h=100&' + a + b'" width="200" height="100">'
            b'<img src="/img/blue.jpg?w=200&h=100&' + a + b'" width="200" height="100">'
            b'<img src="/img/lime.gif?w=200&h=100&' + a + b'" width="200" height="100">'
            b'<img src="/img/yellow.bmp?w=200&h=100&' + a + b'" width="200" height="100">'
            b'<img src="/img/magenta.ico?' + a + b'" width="100" height="100"></p>'
            b'<p><img src="/img/black.png?w=300&h=80&' + a + b'"></p>'
            b'<div style="height: 20px; width: 300px; background: #00ff00"></div>'
            b'<div class="bg"></div><div class="boxed"></div></body></html>')


def pictures_page(n, after):
    return (b'<html><head><title>Pictures</title></head><body style="margin: 0; background: #fff">'
            + b''.join(b'<img src="/img/red.png?w=40&h=30&n=%d&after=%d" width="40" height="30"> ' % (i, after)
                       for i in range(n))
            + b'</body></html>')


def stored_page(k, last):
    go_on = (b'<meta http-equiv="refresh" content="0.5; url=/stored?k=%d&last=%d">' % (k + 1, last)) if k < last else b''
    return (b'<html><head><title>Kept %d</title>' % k + go_on + b'</head><body style="margin:0;background:#fff">'
            + b''.join(b'<img src="/img/%s.bmp?w=200&h=150&k=%d&n=%d&cache=1" width="40" height="30"> '
                       % ((b'blue', b'lime', b'navy', b'magenta')[i % 4], k, i) for i in range(20))
            + b'</body></html>')


def tall_page(px):
    px = max(px, 300)
    return (b'<html><head><title>Tall</title></head><body style="margin: 0; background: #fff">'
            b'<div style="height: 10px; background: #0000ff"></div>'
            b'<div style="height: %dpx; overflow: hidden"><a href="#end">to the end</a>%s</div>'
            b'<div style="height: 200px"></div>'
            b'<div id="end" style="height: 40px; background: #ff0000">END</div></body></html>'
            % (px - 250, b''.join(b'<div style="height: 20px">%s</div>' % (b'needle' if i == 50 else b'Row %d' % i)
                                  for i in range((px - 270) // 20))))


def bench_page():
    words = b'the quick brown fox jumps over lazy dog packing my box with five dozen liquor jugs'.split()
    parts = [b'<html><head><title>Bench</title><style>p { margin: 4px 0 } .c { color: #336699 }'
             b' td { border: 1px solid #888 }</style></head><body>']
    size, n = 0, 0
    while size < 200 * 1024:
        para = b'<p class="c">' + b' '.join(words[(n * 7 + w) % len(words)] for w in range(60)) + b'</p>\n'
        if n % 30 == 0 and n // 30 < 20:
            para += b'<img src="/img/red.png?n=%d" width="64" height="48">' % (n // 30)
        if n % 100 == 50:
            para += (b'<table><tr><td>one</td><td>two</td></tr><tr><td>three</td><td>four</td></tr></table>'
                     b'<ol><li>first</li><li>second</li></ol>')
        parts.append(para)
        size += len(para)
        n += 1
    parts.append(b'</body></html>')
    return b''.join(parts)


# Plain text of about kb kilobytes whose end is the word "finis", three
# lines of underscores and empty lines.
def text_page(kb):
    words = b'morning readings pulse weight pressure sent to the care team'.split()
    out, size, i = [], 0, 0
    while size < kb * 1024:
        line = b'Line %d: ' % i + b' '.join(words[(i + k) % len(words)] for k in range(10))
        out.append(line)
        size += len(line) + 1
        i += 1
    return b'\n'.join(out) + b'\nfinis\n' + (b'_' * 60 + b'\n') * 3 + b'\n' * 10


PAGES = {'/para': PARA, '/long': LONG, '/lines': LINES, '/coloured': COLOURED, '/linked': LINKED}
PAGES['/bench'] = bench_page()
PAGES['/tinytiles'] = (b'<html><body style="margin:0"><div style="width:1200px;height:900px;'
                       b'background:url(/img/navy.png?w=1&h=1)"></div></body></html>')
LOGIN_HEAD = b'<html><head><title>Login</title></head><body><form action="/echo" method="post">'
PAGES['/login'] = (LOGIN_HEAD + b'<input name="user"><input type="password" name="pass">'
                   b'<input type="submit" name="go" value="Go"></form></body></html>')
PAGES['/login/hidden'] = (LOGIN_HEAD + b'<input type="hidden" name="h" value="x">'
                          b'<input type="password" name="pass"></form></body></html>')
PAGES['/login/pwfirst'] = (LOGIN_HEAD + b'<input type="password" name="pass"><input name="user">'
                           b'</form></body></html>')
PAGES['/login/two'] = (LOGIN_HEAD + b'<input type="text" name="user"><input type="password" name="old">'
                       b'<input type="password" name="new"></form></body></html>')
PAGES['/login/big'] = (b'<html><head><title>Login</title><style>body{margin:0}'
                       b'input{display:block;width:600px;height:40px;margin:0}</style></head><body>'
                       b'<form action="/echo" method="post"><input name="user"><input type="password" name="pass">'
                       b'</form></body></html>')
PAGES['/focus'] = (b'<html><body><p><a href="/plain">First</a></p>'
                   b'<p><input type="checkbox" name="c"> <input name="off" disabled> '
                   b'<a href="/echo?second">Second</a></p><p><input type="hidden" name="h"><input name="q"></p>'
                   + b''.join(b'<p>Line %d</p>' % i for i in range(40))
                   + b'<p><a href="/plain?last">Last</a></p></body></html>')
PAGES['/boxes'] = (b'<html><body style="margin:0"><p style="margin:0;height:20px">Top</p>'
                   b'<div style="height:100px;overflow:auto;border:1px solid black">'
                   + b''.join(b'<div style="height:25px">Box %d</div>' % i for i in range(1, 21))
                   + b'</div>' + b''.join(b'<p>Line %d</p>' % i for i in range(40)) + b'</body></html>')
PAGES['/scrapref'] = (b'<html><head><title>Scrap Ref</title></head><body style="margin:0;background:#fff">'
                      b'<img src="file:///scrap/red.png" width="40" height="30"></body></html>')
PAGES['/photo'] = (b'<html><head><title>Photo</title></head><body style="margin:0;background:#fff">'
                   b'<img src="/img/magenta.png?w=600&h=240" width="600" height="240"></body></html>')
DIFF_HEAD = b'<!DOCTYPE html><html><head><style>body { font-family: "DejaVu Sans"; font-size: 16px; margin: 8px }</style></head><body>'
DIFF = {
    'blocks': (b'<h1 id="h">Heading</h1><p id="p1">A short paragraph.</p>'
               b'<div id="d1" style="margin: 10px 20px; padding: 6px; border: 3px solid #000; width: 50%">Boxed</div>'
               b'<div id="d2" style="height: 40px; background: #ccc"></div>'
               b'<ul id="u"><li id="l1">One</li><li id="l2">Two</li></ul><ol id="o"><li id="l3">Three</li></ol>'
               b'<div id="f" style="float: left; width: 100px; height: 50px; background: #f00"></div>'
               b'<p id="p2">Beside</p><div id="c" style="clear: both; height: 10px"></div>'
               b'<div id="n" style="margin-left: 30px"><div id="n2" style="width: 200px; padding: 4px">Nested</div></div>'),
    'inline': (b'<p id="p"><span id="s">A span</span> and text</p><p id="q"><em id="e">Em</em> first.</p>'
               b'<p id="r">Go <a id="a" href="/plain">link</a></p><p id="t"><b id="b">Bold</b> text</p>'
               b'<div id="w" style="width: 120px">one two three four five six seven</div>'),
    'table': (b'<table id="t" border="1" cellpadding="4" cellspacing="2"><tr id="r1"><th id="h1">Name</th>'
              b'<th id="h2">Value</th></tr><tr id="r2"><td id="c1">Alpha</td><td id="c2">12</td></tr></table>'
              b'<table id="t2" style="width: 100%; border-collapse: collapse"><tr><td id="c3" '
              b'style="border: 1px solid #000; width: 30%">x</td><td id="c4" style="border: 1px solid #000">y'
              b'</td></tr></table>'),
}
PROBE = (b'<style>@font-face { font-family: "Device Sans"; src: local("DejaVu Sans") }'
         b' html { width: 480px } body { font-family: "Device Sans"; line-height: 1 }</style><script>var o = [];'
         b'for (const e of document.querySelectorAll("[id]")) { const r = e.getBoundingClientRect();'
         b' o.push([e.id, r.left, r.top, r.width, r.height].join(" ")); }'
         b'document.documentElement.setAttribute("data-boxes", o.join(";"));</script>')

PAGES['/spans'] = (b'<html><body><p>' + b''.join(b'<span>Part %d of the paragraph</span> ' % i for i in range(240))
                   + b'</p></body></html>')


EUCFORM = (b'<html><head><title>Form</title></head><body>'
           b'<form action="/echo"><input name="k" value="' + '\ud55c\uad6d'.encode('euc-kr') + b'">'
           b'<input type="submit" name="go" value="Go"></form>'
           b'<form action="/echo" method="post"><input name="p" value="a b&c">'
           b'<input type="password" name="pw" value="s3cret"><input type="submit" name="send" value="Send"></form>'
           b'</body></html>')


def at(x, y):
    return b' style="position:absolute;margin:0;left:%dpx;top:%dpx"' % (x, y)


PAGES['/controls'] = (
    b'<html><head><title>Controls</title></head><body style="margin:0">'
    b'<div style="height:10px;background:#0000ff"></div><form action="/echo">'
    b'<input name="t1" value="Alpha"' + at(10, 20) + b'><input name="t2" value="Bravo"' + at(200, 20) + b'>'
    b'<input name="t3" value="Charlie"' + at(390, 20) + b'><textarea name="ta"' + at(10, 60) + b'>Delta</textarea>'
    b'<input type="checkbox" name="c1" checked' + at(250, 60) + b'><input type="checkbox" name="c2"' + at(280, 60) + b'>'
    b'<input type="radio" name="r" value="one" checked' + at(250, 90) + b'>'
    b'<input type="radio" name="r" value="two"' + at(280, 90) + b'>'
    b'<input type="radio" name="r" value="three"' + at(310, 90) + b'>'
    b'<select name="s"' + at(10, 120) + b'><option value="a">Alpha</option><option value="b" selected>Beta</option>'
    b'<option value="g">Gamma</option></select>'
    b'<input type="submit" name="go" value="Send"' + at(200, 120) + b'>'
    b'<input type="button" value="Press"' + at(260, 120) + b'>'
    b'<button type="button"' + at(320, 120) + b'>Push</button><input type="reset"' + at(380, 120) + b'>'
    b'</form></body></html>')

PAGES['/typing'] = (
    b'<html><head><meta charset="utf-8"><title>Typing</title></head><body style="margin:0">'
    b'<form action="/echo"><input name="t" value="ab"' + at(10, 20) + b'>'
    b'<input name="m" maxlength="3"' + at(200, 20) + b'></form>'
    b'<form action="/echo" method="post"><textarea name="a"' + at(10, 60) + b'>x</textarea>'
    b'<input type="submit" name="send" value="Send"' + at(10, 140) + b'></form></body></html>')


# The news pages: their feeds name the articles by absolute URLs, made from
# the request's Host.
NEWS = (b'<html><head><title>News</title>'
        b'<link rel="alternate" type="application/rss+xml" href="/news/a.rss" title="News A">'
        b'<link rel="alternate" type="application/rss+xml" href="/news/b.rss" title="News B">'
        b'</head><body style="margin:0;background:#c0e0ff"><p style="margin:0;font-size:80px;line-height:80px">'
        b'<a href="/plain?from=news" style="color:#c0e0ff">' + b'NEWS ' * 200 + b'</a></p></body></html>')
NEWS_ITEMS = {'/news/a.rss': ('News A', [(1, 'First story'), (2, 'Second story')]),
              '/news/b.rss': ('News B', [(3, 'Third story')])}


def news_feed(path, host):
    title, items = NEWS_ITEMS[path]
    body = ''.join('<item><title>%s</title><description>About the %s.</description>'
                   '<link>http://%s/news/article?n=%d</link><guid>n%d</guid>'
                   '<pubDate>Mon, 0%d Dec 2025 10:00:00 GMT</pubDate></item>' % (t, t.lower(), host, n, n, n)
                   for n, t in items)
    return ('<?xml version="1.0"?><rss version="2.0"><channel><title>%s</title>'
            '<link>http://%s/news</link><description>%s</description>%s</channel></rss>'
            % (title, host, title, body)).encode()


def news_page(path, q, host):
    if path == '/news':
        return 'text/html', NEWS
    if path in NEWS_ITEMS:
        return 'application/rss+xml', news_feed(path, host)
    if path == '/news/article':
        n = q.get('n', ['0'])[0]
        return 'text/html', ('<html><head><title>Article %s</title></head><body style="margin:0">'
                             '<div style="height:2000px;background:#008080">article</div></body></html>'
                             % n).encode()
    return None


# The server answers on several threads: each line goes out whole.
_out = threading.Lock()


def say(*words):
    with _out:
        sys.stdout.write(' '.join(words) + '\n')
        sys.stdout.flush()


# ---- downloads (/dl): see the header.
DL_LINKS = [('/dl/song.mp3', '#ffff00'), ('/dl/clip.mp4', '#00ffff'), ('/dl/file.bin', '#ff00ff'),
            ('/dl/file.zip', '#00ff00'), ('/dl/att.mp3', '#ff8000'), ('/dl/drop.mp3', '#8000ff'),
            ('/dl/big.mp3', '#0080ff'), ('/dl/form', '#808080'), ('/dl/song.dd', '#804000')]
DL_PAGE = ('<html><head><title>Downloads</title></head><body style="margin:0;background:#ffffff">'
           + ''.join('<a href="%s" style="display:block;height:40px;background:%s">%s</a>' % (href, colour, href[4:])
                     for href, colour in DL_LINKS)
           + '</body></html>').encode()
_DL_PATTERN = bytes(i % 251 for i in range(251 * 4))


def dl_bytes(n):
    # Byte I is I modulo 251.
    whole = _DL_PATTERN * (n // len(_DL_PATTERN) + 1)
    return whole[:n]


DL_FILES = {'/dl/song.mp3': ('audio/mpeg', 200000, ()), '/dl/clip.mp4': ('video/mp4', 70000, ()),
            '/dl/file.bin': ('application/octet-stream', 3000000, ()),
            '/dl/file.zip': ('application/zip', 30000, ()),
            '/dl/att.mp3': ('audio/mpeg', 300000, (('Content-Disposition', 'attachment; filename="attached.mp3"'),)),
            '/dl/object.mp3': ('audio/mpeg', 50000, ()), '/dl/big.mp3': ('audio/mpeg', 3000000, ())}


def downloads(handler, p):
    """Answers a /dl path; False for a path of no download."""
    if p == '/dl':
        handler.send(200, 'text/html', DL_PAGE)
    elif p in DL_FILES:
        ctype, size, extra = DL_FILES[p]
        # As a static file server answers: with the file's date.
        handler.send(200, ctype, dl_bytes(size), (('Last-Modified', 'Tue, 15 Nov 1994 12:45:26 GMT'),) + extra)
    elif p == '/dl/drop.mp3':
        handler.send_response(200)
        handler.send_header('Content-Type', 'audio/mpeg')
        handler.send_header('Content-Length', '3000000')
        handler.end_headers()
        handler.wfile.write(dl_bytes(1500000))
        handler.wfile.flush()
        handler.close_connection = True
    elif p == '/dl/form':
        handler.send(200, 'text/html', DL_FORM)
    elif p == '/dl/song.dd':
        base = 'http://%s' % handler.headers.get('Host', '127.0.0.1')
        handler.send(200, 'application/vnd.oma.dd+xml', (
            '<?xml version="1.0"?>\n<media xmlns="http://www.openmobilealliance.org/xmlns/dd">'
            '<DDVersion>1.0</DDVersion><name>Object</name><type>audio/mpeg</type><size>50000</size>'
            '<objectURI>%s/dl/object.mp3</objectURI><installNotifyURI>%s/dl/notify</installNotifyURI>'
            '</media>' % (base, base)).encode())
    else:
        return False
    return True


DL_FORM = (b'<html><head><title>Upload</title></head><body style="margin:0;background:#ffffff">'
           b'<form action="/dl/upload" method="post" enctype="multipart/form-data">'
           b'<input type="file" name="up" style="display:block;width:600px;height:60px;margin:0">'
           b'<input type="submit" name="go" value="Send" style="display:block;width:600px;height:60px;margin:0">'
           b'</form></body></html>')


def dl_posted(handler, body):
    """Logs what a POST to /dl/upload carried, one line a part."""
    if urlsplit(handler.path).path != '/dl/upload':
        return
    head = b'Content-Type: ' + handler.headers.get('Content-Type', '').encode('latin-1') + b'\r\n\r\n'
    message = email.parser.BytesParser().parsebytes(head + body)
    for part in (message.get_payload() if message.is_multipart() else []):
        data = part.get_payload(decode=True) or b''
        say('upload', str(part.get_param('name', header='content-disposition')), part.get_filename() or '-',
            str(len(data)), 'intact' if data == dl_bytes(len(data)) else 'other')
# ---- end of downloads
# ---- pages of the kill and full-storage journeys
def kept_page(handler, p, q):
    """Answers /kept and /hoard; False for any other path."""
    n = q.get('n', ['0'])[0]
    n = n if n.isdigit() else '0'
    if p == '/kept':
        handler.send(200, 'text/html', ('<html><head><title>Kept %s</title></head><body><p>kept %s</p></body></html>'
                                        % (n, n)).encode())
    elif p == '/hoard':
        kb = q.get('kb', ['0'])[0]
        kb = min(int(kb), 4000) if kb.isdigit() else 0
        filler = b'<!--' + b'x' * (kb * 1024) + b'-->'
        handler.send(200, 'text/html', b'<html><head><title>Hoard ' + n.encode() + b'</title></head><body><p>hoard</p>'
                     + filler + b'</body></html>', [('Cache-Control', 'max-age=86400')])
    else:
        return False
    return True
# ---- end of the kill and full-storage pages
# ---- WML decks
#   /deck.wml           a text WML deck (text/vnd.wap.wml): card "first"
#                       (title "Deck First") shows a red band of 300 by 40
#                       (/deckimg/red.png) and a link "Second card" to #second;
#                       card "second" (title "Deck Second") a lime band of
#                       300 by 40, a text input num of format "3N" and an
#                       anchor "Other deck" whose go GETs /other.wml with
#                       the post field num=$(num) (a button), then a <do>
#                       "Send" that POSTs num=$(num) and card=second to
#                       /echo (a button); a template adds a <do> "Back" of
#                       type prev
#   /other.wml          a deck of one card (title "Other Deck") showing a
#                       yellow band of 300 by 40
#   /deckimg/NAME.png   a PNG of 300 by 40 in the colour NAME (image/png)
#   /deck.wmlc          a compiled deck (application/vnd.wap.wmlc, WBXML
#                       1.3) kept fresh until 2044: card a (title
#                       "Compiled") with a link to #b, card b (title
#                       "Card B")
# ---- end of the WML decks


DECK = b'''<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.3//EN" "http://www.wapforum.org/DTD/wml13.dtd">
<wml>
<template><do type="prev" label="Back"><prev/></do></template>
<card id="first" title="Deck First">
<p><img src="/deckimg/red.png" alt="red"/></p>
<p><a href="#second">Second card</a></p>
</card>
<card id="second" title="Deck Second">
<p><img src="/deckimg/lime.png" alt="lime"/></p>
<p><input name="num" format="3N"/></p>
<p><anchor>Other deck<go href="/other.wml"><postfield name="num" value="$(num)"/></go></anchor></p>
<do type="accept" label="Send"><go method="post" href="/echo"><postfield name="num" value="$(num)"/>
<postfield name="card" value="second"/></go></do>
</card>
</wml>
'''
OTHER_DECK = (b'<?xml version="1.0"?><!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.3//EN" '
              b'"http://www.wapforum.org/DTD/wml13.dtd"><wml><card id="only" title="Other Deck">'
              b'<p><img src="/deckimg/yellow.png" alt="yellow"/></p></card></wml>')

# The compiled deck of /deck.wmlc: version 1.3, WML 1.3, UTF-8, no string
# table; inline strings throughout.
COMPILED_DECK = bytes.fromhex(
    '030A6A00' '7F'
    'E7 5503610036 03436F6D70696C656400 01'
    '60 0348692000 DC 4A03236200 01 034200 01 01'
    '01'
    'E7 5503620036 0343617264204200 01 60 036200 01 01'
    '01')


# The colours of the pages of /tab.
TAB_COLOURS = {'1': '#b22222', '2': '#2e8b57', '3': '#4169e1', '4': '#daa520'}


FRAME_FILLS = {'gold': '#ffd700', 'teal': '#008080', 'navy': '#000080', 'red': '#ff0000'}


def frames_page(path, q):
    """The pages of the frames journey (/fs/...), or None."""
    if path == '/fs/top':
        return (b'<html><head><title>Frame Set</title></head><frameset cols="30%,*">'
                b'<frame name="nav" src="/fs/nav"><frame name="right" src="/fs/inner">'
                b'<noframes><p style="background:#ff00ff">No frames</p></noframes></frameset></html>')
    if path == '/fs/inner':
        return (b'<html><head><title>Inner</title></head><frameset rows="120,*">'
                b'<frame name="banner" src="/fs/fill?c=gold"><frameset cols="*,*">'
                b'<frame name="main" src="/fs/fill?c=teal"><frame name="side" src="/fs/fill?c=navy">'
                b'</frameset></frameset></html>')
    if path == '/fs/nav':
        return (b'<html><head><title>Nav</title></head><body style="margin:0;background:#00ff00">'
                b'<a href="/fs/fill?c=red" target="main" style="color:#000000;font-size:40px;'
                b'text-decoration:none">GO</a><div style="height:400px"></div>'
                b'<div style="height:100px;background:#800000"></div></body></html>')
    colour = FRAME_FILLS.get(q.get('c', [''])[0])
    if path == '/fs/fill' and colour:
        return ('<html><head><title>Fill</title></head><body style="margin:0;background:%s">'
                '<div style="height:100px"></div></body></html>' % colour).encode()
    return None


class Handler(PageHandler):
    def do_POST(self):
        say('req', self.command, self.path, json.dumps(dict(self.headers.items())))
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        say('body', body.decode('latin-1'))
        dl_posted(self, body)
        self.send(200, 'text/html', b'<html><head><title>Echo</title></head><body>echo</body></html>')

    def do_GET(self):
        say('req', self.command, self.path, json.dumps(dict(self.headers.items())))
        url = urlsplit(self.path)
        q = parse_qs(url.query, keep_blank_values=True)
        p = url.path
        after = int(q['after'][0]) if q.get('after', [''])[0].isdigit() else None
        if after and p not in ('/arrive', '/pictures'):
            time.sleep(min(after, 30000) / 1000.0)
        if p.startswith('/dl') and downloads(self, p):
            return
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
        elif p == '/equiv':
            expires = email.utils.formatdate(time.time() + 30 * 86400, usegmt=True).encode()
            self.send(200, 'text/html', b'<html><head><title>Equiv</title><meta http-equiv="Expires" content="'
                      + expires + b'"></head><body>equiv</body></html>')
        elif p == '/refresh':
            to = q.get('to', [''])[0].encode()
            target = b'; url=' + to if to else b''
            self.send(200, 'text/html', b'<html><head><title>Refresh</title><meta http-equiv="refresh" content="0'
                      + target + b'"></head><body>refresh</body></html>')
        elif p == '/fresh':
            self.send(200, 'text/html', b'<html><head><title>Fresh</title></head><body>fresh</body></html>',
                      [('Expires', 'Thu, 01 Dec 2044 16:00:00 GMT')])
        elif p == '/etag':
            if self.headers.get('If-None-Match') == '"v1"':
                self.send_response(304)
                self.send_header('ETag', '"v1"')
                self.send_header('Content-Length', '0')
                self.end_headers()
            else:
                self.send(200, 'text/html', b'<html><head><title>Tagged</title></head><body>tagged</body></html>',
                          [('ETag', '"v1"'), ('Last-Modified', 'Tue, 15 Nov 1994 12:45:26 GMT')])
        elif p == '/eucform':
            self.send(200, 'text/html; charset=euc-kr', EUCFORM)
        elif p == '/echo':
            self.send(200, 'text/html', b'<html><head><title>Echo</title></head><body>echo</body></html>')
        elif p == '/form':
            self.send(200, 'text/html', FORM)
        elif p == '/tofile':
            self.send(200, 'text/html', TOFILE)
        elif p == '/bulk' and q.get('kb', [''])[0].isdigit():
            # About kb kilobytes of small styled paragraphs.
            cell = b'<div><p>word <b>bold</b> <i>slanted</i></p></div>\n'
            count = min(int(q['kb'][0]), 7000) * 1024 // len(cell)
            self.send(200, 'text/html', b'<html><body>' + cell * count + b'</body></html>')
        elif p == '/text' and q.get('kb', [''])[0].isdigit():
            self.send(200, 'text/plain; charset=utf-8', text_page(min(int(q['kb'][0]), 8000)))
        elif p == '/lines' and q.get('n', [''])[0].isdigit():
            self.send(200, 'text/html', lines(min(int(q['n'][0]), 1000)))
        elif p == '/styled':
            self.send(200, 'text/html', STYLED)
        elif p == '/anchors':
            self.send(200, 'text/html', ANCHORS)
        elif p == '/arrive':
            self.send(200, 'text/html', arrive_page(800 if after is None else after))
        elif p == '/arrive.css':
            self.send(200, 'text/css', b'@import "/boxed.css?after=%d";\nbody { background: #ffd700 }\n' % (after or 0))
        elif p == '/boxed.css':
            self.send(200, 'text/css', b'.boxed { height: 40px; width: 300px; background: #008080 }\n')
        elif p == '/pictures' and q.get('n', [''])[0].isdigit():
            self.send(200, 'text/html', pictures_page(min(int(q['n'][0]), 200), after or 0))
        elif p == '/stored' and q.get('k', [''])[0].isdigit():
            last, n = q.get('last', ['0'])[0], q.get('cookies', ['0'])[0]
            cookies = [('Set-Cookie', 'kept%d=v%d; Max-Age=86400; Path=/' % (i, i))
                       for i in range(min(int(n), 50) if n.isdigit() else 0)]
            self.send(200, 'text/html', stored_page(int(q['k'][0]), int(last) if last.isdigit() else 0), cookies)
        elif p == '/fields':
            self.send(200, 'text/html; charset=utf-8', FIELDS)
        elif p == '/tall' and q.get('px', [''])[0].isdigit():
            self.send(200, 'text/html', tall_page(min(int(q['px'][0]), 100000)))
        elif p == '/sheet.css':
            self.send(200, 'text/css', SHEET)
        elif p.startswith('/deep/') and p.endswith('.css') and p[6:-4].isdigit():
            n = int(p[6:-4])
            body = (b'@import "/deep/%d.css";\n' % (n + 1) if n < 10 else b'') + b'.d%d { color: red }\n' % n
            self.send(200, 'text/css', body)
        elif p == '/img/anim.gif':
            self.send(200, 'image/gif', animation())
        elif p == '/icon':
            link = '<link rel="%s" href="%s">' % (q.get('rel', ['icon'])[0], q.get('href', [''])[0])
            self.send(200, 'text/html', ('<html><head>' + link + '</head><body>icon</body></html>').encode())
        elif p == '/inline':
            self.send(200, 'text/html', inline_page())
        elif p == '/combined':
            self.send(200, 'text/html', COMBINED)
        elif p.startswith('/img/') and '.' in p:
            name, ext = p[5:].rsplit('.', 1)
            w, h = q.get('w', [''])[0], q.get('h', [''])[0]
            size = (min(int(w), 2000), min(int(h), 2000)) if w.isdigit() and h.isdigit() else (20, 10)
            body = picture(name, ext, size)
            if body is None:
                self.send(404, 'text/plain', b'no such picture')
            else:
                kept = [('Cache-Control', 'max-age=86400')] if q.get('cache') else []
                self.send(200, 'image/x-icon' if ext == 'ico' else 'application/octet-stream', body, kept)
        elif p in ('/frames', '/brokenframes', '/iframe'):
            other = 'http://127.0.0.1:%s/login' % q.get('other', [''])[0]
            if p == '/iframe':
                body = '<html><head><title>Inline</title></head><body><p>inline</p><iframe src="%s"></iframe></body></html>' % other
            else:
                first = '/plain' if p == '/frames' else '/missing'
                body = ('<html><head><title>Frames</title></head><frameset cols="50%%,50%%">'
                        '<frame src="%s"><frame src="%s"></frameset></html>' % (first, other))
            self.send(200, 'text/html', body.encode())
        elif p.startswith('/fs/') and frames_page(p, q):
            self.send(200, 'text/html', frames_page(p, q))
        elif p.startswith('/diff/') and p[6:] in DIFF:
            extra = PROBE if q.get('probe') else b''
            self.send(200, 'text/html', DIFF_HEAD + DIFF[p[6:]] + extra + b'</body></html>')
        elif p == '/tab' and q.get('n', [''])[0] in TAB_COLOURS:
            n = q['n'][0]
            self.send(200, 'text/html', ('<html><head><title>Tab %s</title></head><body style="margin:0;'
                                         'background:%s"><div style="height:2000px"></div></body></html>'
                                         % (n, TAB_COLOURS[n])).encode())
        elif p == '/deck.wml':
            self.send(200, 'text/vnd.wap.wml', DECK)
        elif p == '/other.wml':
            self.send(200, 'text/vnd.wap.wml', OTHER_DECK)
        elif p == '/deck.wmlc':
            self.send(200, 'application/vnd.wap.wmlc', COMPILED_DECK, [('Expires', 'Thu, 01 Dec 2044 16:00:00 GMT')])
        elif p.startswith('/deckimg/') and p.endswith('.png') and p[9:-4] in COLOURS:
            self.send(200, 'image/png', picture(p[9:-4], 'png', (300, 40)))
        elif kept_page(self, p, q):
            pass
        elif p in PAGES:
            self.send(200, 'text/html', PAGES[p])
        elif p.startswith('/news') and news_page(p, q, self.headers.get('Host', '')):
            self.send(200, *news_page(p, q, self.headers.get('Host', '')))
        else:
            self.send(404, 'text/plain', b'no such page')


serve(Handler)
