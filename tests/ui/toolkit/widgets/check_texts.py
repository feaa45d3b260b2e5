#!/usr/bin/python3
"""Checks the Spanish and Chinese text tables against the English one.

Reads the three tables from their sources (ui/toolkit/uiTexts*.cpp), then for
every translated text: the placeholders (%s, %d ...) and the line breaks are
those of the English text, and the text is not the English text unless its id
is in the allow-list given as the second argument. Prints one line per fault
and "checked N" at the end; exits 1 on any fault.
"""
import re
import sys

LITERAL = re.compile(r'^\s+(nullptr|"((?:[^"\\]|\\.)*)"),\s+// (\d+)$')


def unescape(body):
    out = bytearray()
    i = 0
    raw = body.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        n = raw[i + 1]
        if 0x30 <= n <= 0x37:
            out.append(int(raw[i + 1:i + 4], 8))
            i += 4
            continue
        out += {0x6E: b"\n", 0x72: b"\r", 0x22: b'"', 0x5C: b"\\"}[n]
        i += 2
    return bytes(out)


def load(path):
    table = {}
    for line in open(path, encoding="utf-8"):
        m = LITERAL.match(line)
        if m and m.group(1) != "nullptr":
            table[int(m.group(3))] = unescape(m.group(2))
    return table


def shape(text):
    placeholders = re.findall(rb"%[-+ #0]*\d*(?:\.\d+)?[sdiuxXcf%]", text)
    return placeholders, text.count(b"\n"), text.count(b"\r")


def main():
    folder = sys.argv[1]
    allowed = {int(v) for v in sys.argv[2].split(",")} if len(sys.argv) > 2 and sys.argv[2] else set()
    english = load(folder + "/uiTextsEnglish.cpp")
    faults, checked = [], 0
    for name in ("Spanish", "Chinese"):
        table = load(folder + "/uiTexts%s.cpp" % name)
        for i, text in sorted(table.items()):
            checked += 1
            if i not in english:
                faults.append("%s %d has no English text" % (name, i))
                continue
            if shape(text) != shape(english[i]):
                faults.append("%s %d: placeholders or line breaks differ" % (name, i))
            if text == english[i] and i not in allowed:
                faults.append("%s %d is the English text" % (name, i))
    for f in faults:
        print(f)
    print("checked %d" % checked)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
