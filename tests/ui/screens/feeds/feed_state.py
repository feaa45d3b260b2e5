# Reads what the feed screens stored, from the file formats alone: the page
# storage's feed list (PAGEITEM elements of pagestorage/newsfeeds.xml) and
# the RSS client's store ("channel.idx": a count field, then one id field per
# feed; "<id>.chn": the path field, the 80-byte header, then the non-empty
# texts title, description, author, url, link; every field a 32-bit
# little-endian length and that many bytes).
# Usage: feed_state.py PAGEFILE STOREFOLDER; prints one line per item
#   item<TAB>TYPE<TAB>INDEX<TAB>PARENTINDEX<TAB>TITLE<TAB>URL<TAB>STOKEY
# then one per feed of the index
#   feed<TAB>ID<TAB>TITLE<TAB>URL   (TITLE "-" when its file is missing)
import html, os, re, struct, sys


def fields(data):
    at = 0
    while at + 4 <= len(data):
        n = struct.unpack_from('<I', data, at)[0]
        yield data[at + 4:at + 4 + n]
        at += 4 + n


page, store = sys.argv[1], sys.argv[2]
if os.path.exists(page):
    text = open(page, encoding='utf-8').read()
    for body in re.findall(r'<PAGEITEM>(.*?)</PAGEITEM>', text, re.S):
        get = lambda k: html.unescape((re.search(r'<%s>(.*?)</%s>' % (k, k), body, re.S) or [None, ''])[1])
        print('\t'.join(['item', get('TYPE'), get('INDEX'), get('PARENTINDEX'), get('TITLE'), get('URL'),
                         get('STOKEY')]))
index = os.path.join(store, 'channel.idx')
if os.path.exists(index):
    parts = list(fields(open(index, 'rb').read()))
    for raw in parts[1:1 + struct.unpack('<i', parts[0])[0]]:
        fid = struct.unpack('<I', raw)[0]
        path = os.path.join(store, '%d.chn' % fid)
        if not os.path.exists(path):
            print('feed\t%d\t-\t-' % fid)
            continue
        f = list(fields(open(path, 'rb').read()))
        header = f[1]
        lengths = struct.unpack_from('<12I', header, 16)
        sizes = [lengths[1], lengths[5], lengths[7], lengths[9], lengths[11]]
        texts, k = [], 2
        for size in sizes:
            if size:
                texts.append(f[k].decode('utf-8'))
                k += 1
            else:
                texts.append('')
        print('feed\t%d\t%s\t%s' % (fid, texts[0], texts[3]))
