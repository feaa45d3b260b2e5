#!/usr/bin/python3
"""Reference side of the XML tests, on Python's xml.etree and base64.

  write DIR OUT   builds a fixed document, writes DIR/doc-utf8bom.xml (UTF-8
                  with a byte-order mark) and DIR/doc-utf16.xml (UTF-16), and
                  writes its canonical dump to OUT
  dump FILE OUT   parses FILE with ElementTree and writes its canonical dump
  b64 IN OUT      IN holds one "x" and hex byte string per line; OUT gets the Base64
                  text of each line

The canonical dump has one line per item: "E name", then "A key=value" for
each attribute sorted by key, then the contents in document order ("T text"
for each non-blank text or tail, stripped, and nested elements), then "/E".
Backslashes and line feeds in values are written as \\\\ and \\n.
"""
import base64
import sys
import xml.etree.ElementTree as ET


def esc(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n")


def dump(e, out):
    out.append("E " + esc(e.tag))
    for k in sorted(e.attrib):
        out.append("A " + esc(k) + "=" + esc(e.attrib[k]))
    if e.text and e.text.strip():
        out.append("T " + esc(e.text.strip()))
    for c in e:
        dump(c, out)
        if c.tail and c.tail.strip():
            out.append("T " + esc(c.tail.strip()))
    out.append("/E")


def build():
    root = ET.Element("catalog", {"version": "2", "note": "a \"quoted\" & <angled> 'apos'"})
    item = ET.SubElement(root, "item", {"id": "1", "name": "\ud55c\uae00 \uc774\ub984"})
    item.text = "Text with & and < and > and \"quotes\""
    sub = ET.SubElement(item, "sub")
    sub.text = "inner"
    sub.tail = "tail text"
    ET.SubElement(root, "empty")
    emoji = ET.SubElement(root, "emoji", {"face": "\U0001F600"})
    emoji.text = "smile \U0001F600 end"
    deep = root
    for i in range(6):
        deep = ET.SubElement(deep, "level", {"n": str(i)})
    deep.text = "bottom"
    mixed = ET.SubElement(root, "mixed")
    mixed.text = "start"
    b = ET.SubElement(mixed, "b")
    b.text = "bold"
    b.tail = "middle"
    i = ET.SubElement(mixed, "i")
    i.text = "it"
    i.tail = "end"
    for n in range(60):  # more children than one growth step of the parser
        ET.SubElement(root, "row", {"k": str(n)}).text = "value %d" % n
    return ET.ElementTree(root)


def write_lines(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    cmd = sys.argv[1]
    if cmd == "write":
        folder, out = sys.argv[2], sys.argv[3]
        tree = build()
        ET.indent(tree)
        with open(folder + "/doc-utf8bom.xml", "wb") as f:
            f.write(b"\xef\xbb\xbf")
            tree.write(f, encoding="utf-8", xml_declaration=True)
        tree.write(folder + "/doc-utf16.xml", encoding="utf-16", xml_declaration=True)
        lines = []
        dump(tree.getroot(), lines)
        write_lines(out, lines)
    elif cmd == "dump":
        lines = []
        dump(ET.parse(sys.argv[2]).getroot(), lines)
        write_lines(sys.argv[3], lines)
    elif cmd == "b64":
        with open(sys.argv[2], encoding="ascii") as f:
            rows = f.read().split("\n")
        lines = [base64.b64encode(bytes.fromhex(r[1:])).decode("ascii") for r in rows if r.startswith("x")]
        write_lines(sys.argv[3], lines)
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
