# Reads a PNG file with zlib alone: prints "width height colour_type" and
# the first pixel's bytes as hex, after checking every chunk's CRC and that
# the image data inflates to the size its header asks for.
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
print(width, height, ctype)
