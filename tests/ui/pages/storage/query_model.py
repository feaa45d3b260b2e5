#!/usr/bin/python3
"""A model of the sorted page query, written from the ordering rules alone.

Input (stdin): one line per item in tree order (each folder's children
follow it): "index<TAB>parent<TAB>type<TAB>title<TAB>url<TAB>date".
Output: for every list code 1-10 and option 0 and 1 a line
"code option:" followed by the INDEX values of the sorted result, comma-separated.
"""
import sys

BOX, BOOKMARK, FEED_FOLDER = 1, 2, 5


def lower(text):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in text.encode("latin-1"))


def compare(a, b, key, ascending):
    if a["type"] != b["type"]:
        if a["type"] == BOX:
            return -1
        if b["type"] == BOX:
            return 1
        return 0
    if a["type"] == BOX or key == 0:
        x, y = lower(a["title"]), lower(b["title"])
    elif key == 1:
        x, y = lower(a["url"]), lower(b["url"])
    elif key == 2:
        x, y = a["date"], b["date"]
    else:
        return 0
    r = (x > y) - (x < y)
    return r if ascending else -r


def find_position(entries, item, key, asc, low, high):
    if compare(item, entries[high], key, asc) > 0:
        return -1
    mid = (low + high) // 2
    if mid == low:
        return low + 1
    r = find_position(entries, item, key, asc, low, mid)
    if r > low:
        return r
    r = find_position(entries, item, key, asc, mid, high)
    return r if r > mid else -1


def insert_sorted(entries, item, key, asc):
    n = len(entries)
    if item["type"] == BOOKMARK or (item["type"] == BOX and item["parent"] != FEED_FOLDER):
        if n < 2:
            entries.append(item)
            return
        if compare(item, entries[1], key, asc) < 0:
            entries.insert(1, item)
            return
    else:
        if n == 0 or compare(item, entries[0], key, asc) < 0:
            entries.insert(0, item)
            return
    p = find_position(entries, item, key, asc, 0, n - 1)
    if p < 1:
        entries.append(item)
    else:
        entries.insert(p, item)


def run(children, code, option):
    start = {2: 1, 3: 1, 4: 2, 5: 2, 6: 3, 7: 3, 9: 5, 10: 5}.get(code, 0)
    kind = {2: 2, 3: 2, 4: 3, 5: 3, 6: 4, 7: 4, 8: 4, 9: 5, 10: 5}.get(code, 0)
    key = 2 if code == 8 else (1 if code in (3, 5, 7, 10) else 0)
    asc = option == 0
    entries = []

    def collect(folder):
        for child in children.get(folder, []):
            if 1 <= code <= 10 and (child["type"] == BOX or (kind and child["type"] == kind)):
                insert_sorted(entries, child, key, asc)
        for child in children.get(folder, []):
            if child["type"] == BOX:
                collect(child["index"])

    collect(start)
    return ",".join(str(e["index"]) for e in entries)


def main():
    children = {}
    for line in sys.stdin.read().split("\n"):
        if not line:
            continue
        index, parent, kind, title, url, date = line.split("\t")
        item = {"index": int(index), "parent": int(parent), "type": int(kind), "title": title, "url": url,
                "date": int(date)}
        children.setdefault(item["parent"], []).append(item)
    for code in range(1, 11):
        for option in (0, 1):
            print("%d %d:%s" % (code, option, run(children, code, option)))


main()
