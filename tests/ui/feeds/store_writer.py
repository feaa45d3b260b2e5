# An independent writer of the RSS client's store, from the file formats
# alone: "channel.idx" (a count field, then one id field per feed) and one
# "<id>.chn" per feed (the path field, the 80-byte feed header, the texts,
# then per item the 44-byte item header and its texts). Every field is a
# 32-bit little-endian length and that many bytes; spare words are 0.
# Usage: store_writer.py FOLDER < JSON (a list of feeds:
#   {"id", "reserved", "unread", "title", "description", "author", "url",
#    "link", "fetched", "words": [a, b, c],
#    "items": [{"id", "title", "link", "description", "date", "read"}]})
import json, os, struct, sys


def field(data):
    return struct.pack('<I', len(data)) + data


def text(value):
    return (value or '').encode('utf-8')


folder = sys.argv[1]
feeds = json.load(sys.stdin)
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, 'channel.idx'), 'wb') as f:
    f.write(field(struct.pack('<i', len(feeds))))
    for feed in feeds:
        f.write(field(struct.pack('<I', feed['id'])))
for feed in feeds:
    path = 'rss/storage/%d.chn' % feed['id']
    texts = [text(feed.get(k)) for k in ('title', 'description', 'author', 'url', 'link')]
    items = feed.get('items', [])
    words = feed.get('words', [0, 0, 0])
    header = struct.pack('<IIii', feed['id'], feed.get('reserved', 0), len(items), feed.get('unread', 0))
    header += struct.pack('<IIIIIIIIIIII', 0, len(texts[0]), 0, 0, 0, len(texts[1]), 0, len(texts[2]), 0,
                          len(texts[3]), 0, len(texts[4]))
    header += struct.pack('<IIII', feed.get('fetched', 0), *words)
    assert len(header) == 80
    out = field(path.encode()) + field(header)
    out += b''.join(field(t) for t in texts if t)
    for item in items:
        it = [text(item.get(k)) for k in ('title', 'link', 'description')]
        head = struct.pack('<IIIIIIIIIIB3x', item['id'], 0, len(it[0]), 0, len(it[1]), 0, len(it[2]), 0, 0,
                           item.get('date', 0), item.get('read', 0))
        assert len(head) == 44
        out += field(head) + b''.join(field(t) for t in it if t)
    with open(os.path.join(folder, '%d.chn' % feed['id']), 'wb') as f:
        f.write(out)
