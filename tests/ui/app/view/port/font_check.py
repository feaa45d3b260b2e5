#!/usr/bin/python3
"""Checks an extracted TrueType file with fontTools: every table record's
checksum is recomputed from the table's bytes as they stand (the head table
too, with its checkSumAdjustment) and must equal the record, and the file
must load. Prints the number of glyphs."""
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum

path = sys.argv[1]
font = TTFont(path, lazy=True)
reader = font.reader
bad = []
with open(path, "rb") as f:
    data = f.read()
for tag, entry in reader.tables.items():
    table = data[entry.offset:entry.offset + entry.length]
    if len(table) != entry.length:
        bad.append(tag)
        continue
    if calcChecksum(table) != entry.checkSum:
        bad.append(tag)
if bad:
    print("bad checksums:", " ".join(sorted(bad)))
    sys.exit(1)
print(font["maxp"].numGlyphs)
