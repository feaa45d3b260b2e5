# Reads a feed file with feedparser and prints what the RSS client's tests
# compare: "feed<TAB>title<TAB>link", then per entry in document order
# "item<TAB>title<TAB>link<TAB>seconds" (the published date as UTC seconds,
# 0 when feedparser found none). Usage: feedparser_dump.py FILE [CHARSET]
import calendar, sys
import feedparser

data = open(sys.argv[1], 'rb').read()
headers = {}
if len(sys.argv) > 2:
    headers['content-type'] = 'application/rss+xml; charset=' + sys.argv[2]
d = feedparser.parse(data, response_headers=headers)


def clean(text):
    return (text or '').replace('\t', ' ').replace('\n', ' ').strip()


print('feed\t%s\t%s' % (clean(d.feed.get('title')), clean(d.feed.get('link'))))
for e in d.entries:
    parsed = e.get('published_parsed') or e.get('updated_parsed')
    seconds = calendar.timegm(parsed) if parsed else 0
    print('item\t%s\t%s\t%d' % (clean(e.get('title')), clean(e.get('link')), seconds))
