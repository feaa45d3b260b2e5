#!/usr/bin/python3
"""Prints fontTools' calcChecksum of each file given."""
import sys
from fontTools.ttLib.sfnt import calcChecksum
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        print(calcChecksum(f.read()))
