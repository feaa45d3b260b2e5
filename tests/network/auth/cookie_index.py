"""An independent reader of the cookie jar's index file "COOKIE.INDEX".

Usage: cookie_index.py <file>

Prints one line per item, fields separated by single blanks, texts as hex
("-" for none), so the C++ side can read it without a JSON parser:

  header <tag> <length> <open flag> <writes> <count> <head> <free> <tail>
  record <offset> <use> <length> <capacity> <prev> <next> <expiry> <run> <flags> <fields-ok> <f0> ... <f8>
  free <offset> <capacity> <prev> <next>
  end <list walk end: "ok", "loop" or "bad">  <free walk end>

The layout, written from the format itself: a 28-byte header (tag of 16
bytes, open flag, write counter, record count), three 32-byte anchors at
28, 60 and 92 of which only word 4 is used (list head, free list head, list
tail), then blocks: a 32-byte header of eight little-endian words and the
data. Record data: fields tagged 0..8, each a tag byte and a zero-ended
text, then a single 0 byte; the length word counts exactly these bytes.
"""
import struct
import sys


def hx(b):
    return b.hex() if b else "-"


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 124:
        print("header - %d 0 0 0 0 0 0" % len(data))
        print("end bad bad")
        return
    tag = data[0:16].split(b"\0")[0]
    open_flag, writes, count = struct.unpack_from("<III", data, 16)
    head = struct.unpack_from("<I", data, 28 + 16)[0]
    free = struct.unpack_from("<I", data, 60 + 16)[0]
    tail = struct.unpack_from("<I", data, 92 + 16)[0]
    print("header %s %d %d %d %d %d %d %d" % (hx(tag), len(data), open_flag, writes, count, head, free, tail))

    def words(at):
        return struct.unpack_from("<8I", data, at)

    def walk(first):
        """The blocks of a list in order, and how the walk ended."""
        seen = set()
        at = first
        order = []
        while at:
            if at in seen:
                return order, "loop"
            if at < 124 or at + 32 > len(data):
                return order, "bad"
            seen.add(at)
            order.append(at)
            at = words(at)[4]
        return order, "ok"

    records, list_end = walk(head)
    prev = 28
    for at in records:
        use, length, capacity, p, nxt, expiry, run, flags = words(at)
        body = data[at + 32: at + 32 + length]
        fields = []
        pos = 0
        ok = len(body) == length and p == prev and capacity >= length
        for t in range(9):
            if pos >= len(body) or body[pos] != t:
                ok = False
                break
            pos += 1
            z = body.index(b"\0", pos) if b"\0" in body[pos:] else len(body)
            fields.append(body[pos:z])
            pos = z + 1
        if ok and (pos != len(body) - 1 or body[pos] != 0):
            ok = False
        while len(fields) < 9:
            fields.append(b"")
        print("record %d %d %d %d %d %d %d %d %d %d %s" % (
            at, use, length, capacity, p, nxt, expiry, run, flags, 1 if ok else 0,
            " ".join(hx(f) for f in fields)))
        prev = at

    blocks, free_end = walk(free)
    for at in blocks:
        w = words(at)
        print("free %d %d %d %d" % (at, w[1], w[3], w[4]))
    print("end %s %s" % (list_end, free_end))


if __name__ == "__main__":
    main()
