#!/usr/bin/python3
"""Reads mailto: links, one per line, and prints for each the address and the
query's named values as Python's urllib splits a plain link (no encoded
separators, each name once): to|cc|bcc|subject|body, a line break inside a
value written as \\n."""
import sys
from urllib.parse import urlsplit, parse_qs, unquote

for line in sys.stdin.read().splitlines():
    parts = urlsplit(line)
    q = parse_qs(parts.query, keep_blank_values=True)
    get = lambda k: q.get(k, [""])[0]
    fields = [unquote(parts.path), get("cc"), get("bcc"), get("subject"), get("body")]
    print("|".join(f.replace("\n", "\\n") for f in fields))
