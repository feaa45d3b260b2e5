# Reads a PNG file with zlib alone: prints "width height colour_type dark
# light" (the counts of pixels whose channels are all at most 0x10, or all at
# least 0xf0, of an 8-bit RGB or RGBA image; both 0 for other kinds), after checking every chunk's CRC,
# that the image data inflates to the size its header asks for and undoing
# the row filters.
import struct
import sys
import zlib

data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos = 8
idat = b''
width = height = depth = ctype = None
while pos < len(data):
    (length,) = struct.unpack('>I', data[pos:pos + 4])
    kind = data[pos + 4:pos + 8]
    body = data[pos + 8:pos + 8 + length]
    (crc,) = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc of ' + kind.decode()
    if kind == b'IHDR':
        width, height, depth, ctype = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
    if kind == b'IEND':
        break
channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
row = (width * channels * depth + 7) // 8
raw = zlib.decompress(idat)
assert len(raw) == height * (row + 1), 'inflated size'
black = white = 0
if depth == 8 and ctype in (2, 6):
    bpp = channels
    prev = bytearray(row)
    for y in range(height):
        kind = raw[y * (row + 1)]
        line = bytearray(raw[y * (row + 1) + 1:(y + 1) * (row + 1)])
        for i in range(row):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xff
            elif kind == 2:
                line[i] = (line[i] + b) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xff
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xff
            else:
                assert kind == 0, 'filter type'
        for x in range(width):
            rgb = line[x * bpp:x * bpp + 3]
            black += max(rgb) <= 0x10
            white += min(rgb) >= 0xf0
        prev = line
print(width, height, ctype, black, white)
