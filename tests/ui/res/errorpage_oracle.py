#!/usr/bin/python3
"""The two error page styles, put together independently of the library:
runs of pieces with a double quote between pieces, the picture as base64 of
ui/res/errorpage.png, and the second style's lines with their tab padding.

  errorpage_oracle.py first MESSAGE_FILE       the first style's page
  errorpage_oracle.py compact TITLE MESSAGE_FILE   the second style's page
  errorpage_oracle.py parse PAGE_FILE          what html.parser makes of a page

Pages go to standard output as bytes; the message is read from a file as
bytes, so any text can be handed in. "parse" prints three lines: the size of
a data: PNG picture decoded by Pillow ("0 0" when none), the start tags
seen, and the text inside <body>.
  errorpage_oracle.py lengths                  the first style's length
                                               without its picture, and the
                                               second style's length
"""
import base64
import io
import os
import sys
from html.parser import HTMLParser

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
Q = b'"'


def run(*pieces):
    return Q.join(p.encode("latin-1") if isinstance(p, str) else p for p in pieces)


def first_template():
    with open(os.path.join(ROOT, "ui", "res", "errorpage.png"), "rb") as f:
        picture = base64.b64encode(f.read())
    runs = [
        run("<!DOCTYPE html PUBLIC ", "-//W3C//DTD XHTML 1.0 Transitional//EN", " "),
        run("http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd"),
        run("><html xmlns="),
        run("http://www.w3.org/1999/xhtml"),
        run("><head><meta http-equiv=", "Content-Type", " content=", "text/html; charset=utf-8",
            " /><title>Untitled Document</title></head><body topmargin=", "0", " leftmargin=", "0",
            "><table width=", "1000", " height=", "405", " border=", "0", " cellspacing=", "0",
            " cellpadding=", "0", " background="),
        b"data:image/png;base64," + picture,
        run("><tr valign=", "top", "><td align=", "left", "><table width=", "1000", " border=", "0",
            " cellspacing=", "0", " cellpadding=", "0", "><tr><td width=", "150", " height=", "150",
            ">&nbsp;</td><td>&nbsp;</td><td width=", "150", ">&nbsp;</td></tr><tr><td height=", "80",
            ">&nbsp;</td><td align=", "center", "><font face="),
        b"rix" + bytes([0xB0, 0xED, 0xB5, 0xF1]) + b" M",
        run("color=", "#ffffff", " size=", "+2",
            ">%s</font></td><td>&nbsp;</td></tr><tr><td height=", "40",
            ">&nbsp;</td><td>&nbsp;</td></tr></table></td></tr></table></body></html>"),
    ]
    return Q.join(runs), len(picture)


def compact_template():
    lines = [
        run("<html>"),
        run("<head> <title>%s</title> </head>"),
        run("<body><table width=", "240", " height=", "200", ">"),
        run("<tr><td height=", "13px", " colspan=", "3", ">&nbsp;</td></tr>"),
        run("<tr>"),
        run("<td width=", "15px", "></td>"),
        run("<td align=", "left", " valign=", "top", ">"),
        run("<table>"),
        run("<tr>"),
        run("<td><img src=", "file://recentpage_images/windowerror_icon.gif", "></td>"),
        run("<td><b>Corvane Browser<br>Cannot open the page.</b></td>"),
        run("</tr>"),
        run("<tr><td height=", "5px", "></td></tr>"),
        run("</table>"),
        run("<hr color=", "#8dcff4", ">"),
        run("<table>"),
        run("<tr><td align=", "left", "><font color=", "#3d3d3d", ">%s</font></td></tr>"),
        run("<tr><td align=", "left", " valign=center><font color=", "#3d3d3d",
            ">Press Refresh to Retry.</font></td></tr>"),
        run("</table>"),
        run("</td>"),
        run("<td width=", "15px", "></td>"),
        run("</tr>"),
        run("</table>"),
        run("</body>"),
        run("</html>"),
    ]
    out = b""
    for n, line in enumerate(lines, 1):
        out += line
        if n == 13:
            out += b"\t" * 10 + b" "
        elif n < 25:
            out += b"\t" * 9 + b" "
    return out


class Collect(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.in_body = False
        self.text = []
        self.tags = []
        self.picture = [0, 0]

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "body":
            self.in_body = True
        for name, value in attrs:
            if name == "background" and value and value.startswith("data:image/png;base64,"):
                from PIL import Image
                data = base64.b64decode(value[len("data:image/png;base64,"):], validate=True)
                with Image.open(io.BytesIO(data)) as im:
                    if im.format == "PNG":
                        self.picture = list(im.size)

    def handle_endtag(self, tag):
        if tag == "body":
            self.in_body = False

    def handle_data(self, data):
        if self.in_body:
            self.text.append(data)


def main(argv):
    if len(argv) == 3 and argv[1] == "first":
        template, _ = first_template()
        with open(argv[2], "rb") as f:
            message = f.read()
        sys.stdout.buffer.write(template.replace(b"%s", message))
        return 0
    if len(argv) == 4 and argv[1] == "compact":
        with open(argv[3], "rb") as f:
            message = f.read()
        page = compact_template().replace(b"%s", argv[2].encode(), 1).replace(b"%s", message, 1)
        sys.stdout.buffer.write(page)
        return 0
    if len(argv) == 2 and argv[1] == "lengths":
        template, picture = first_template()
        print(len(template) - picture, len(compact_template()))
        return 0
    if len(argv) == 3 and argv[1] == "parse":
        with open(argv[2], "rb") as f:
            page = f.read().decode("utf-8", errors="surrogateescape")
        c = Collect()
        c.feed(page)
        c.close()
        text = "".join(c.text).encode("utf-8", errors="surrogateescape").decode("utf-8", errors="replace")
        sys.stdout.write("%d %d\n%s\n%s\n" % (c.picture[0], c.picture[1], " ".join(c.tags), text))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
