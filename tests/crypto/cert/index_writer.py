#!/usr/bin/python3
"""An independent writer of a certificate store's index file.

Usage: index_writer.py <folder> <root> <issuer|subject> <name>... > index

The names are taken in the order given (the listing order). Writes the
4-byte listing checksum, then one record per certificate file that parses:
X.509 ("der"/"cer") filed under its issuer or subject name, WTLS ("wtls")
under its issuer or subject identifier. Other names are skipped.
"""
import hashlib
import os
import sys


def tlv(b, i):
    tag = b[i]
    n = b[i + 1]
    h = 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(b[i + 2:i + 2 + k], "big")
        h += k
    return tag, b[i + h:i + h + n], i + h + n


def children(content):
    i, out = 0, []
    while i < len(content):
        tag, value, i = tlv(content, i)
        out.append((tag, value))
    return out


NAME_TAGS = {"550406": 3, "550408": 4, "550407": 5, "55040a": 6, "550403": 7, "2a864886f70d010901": 8,
             "55040b": 9, "0992268993f22c640119": 10}


def name_entries(content):
    single, ou, dc = {}, [], []
    for _, rdn in children(content):
        for _, atv in children(rdn):
            (_, oid), (_, value) = children(atv)[:2]
            tag = NAME_TAGS.get(oid.hex())
            if tag == 9:
                ou.append(value)
            elif tag == 10:
                dc.append(value)
            elif tag:
                single[tag] = value
    return [(t, single[t]) for t in sorted(single)] + [(9, v) for v in ou] + [(10, v) for v in dc]


def x509_record(der, filing):
    _, cert, _ = tlv(der, 0)
    _, tbs, _ = tlv(cert, 0)
    fields = children(tbs)
    version = 0
    if fields[0][0] == 0xA0:
        version = children(fields[0][1])[0][1][0]
        fields = fields[1:]
    issuer, validity, subject, spki = fields[2][1], fields[3][1], fields[4][1], fields[5][1]
    # The validity values in UTCTime or GeneralizedTime, as written; the key
    # identifier hashes the RSA modulus (nothing for other keys).
    times = [(t, v) for t, v in children(validity) if t in (0x17, 0x18)]
    modulus = b""
    if children(children(spki)[0][1])[0][1].hex() == "2a864886f70d010101":
        bits = children(spki)[1][1].lstrip(b"\x00")
        modulus = children(children(bits)[0][1])[0][1]
        if modulus[:1] == b"\x00":
            modulus = modulus[1:]
    entries = [(1, b"\x01"), (2, bytes([version]))]
    entries += name_entries(issuer if filing == "issuer" else subject)
    entries += [(11 + i, v) for i, (_, v) in enumerate(times[:2])]
    entries += [(17, hashlib.sha1(modulus).digest())]
    return entries


def wtls_record(b, filing):
    def ident(i):
        t = b[i]
        if t == 1:
            return t, b[i + 4:i + 4 + b[i + 3]], i + 4 + b[i + 3]
        if t in (2, 255):
            return t, None, i + 2 + b[i + 1]
        return t, None, i + 21

    it, itext, i = ident(2)
    nb, na = b[i:i + 4], b[i + 4:i + 8]
    st, stext, i = ident(i + 8)
    i += 2
    el = int.from_bytes(b[i:i + 2], "big")
    i += 2 + el
    ml = int.from_bytes(b[i:i + 2], "big")
    modulus = b[i + 2:i + 2 + ml]
    text = itext if filing == "issuer" else stext
    entries = [(1, b"\x02"), (13, bytes([b[0]]))]
    if text is not None:
        entries.append((14, text))
    return entries + [(15, nb), (16, na), (17, hashlib.sha1(modulus).digest())]


def record(entries, path):
    entries = entries + [(254, path.encode())]
    d = 5 * len(entries)
    directory, data = b"", b""
    for tag, value in entries:
        directory += bytes([tag]) + len(data).to_bytes(2, "big") + len(value).to_bytes(2, "big")
        data += value
    n = 2 + d + 2 + len(data)
    return n.to_bytes(2, "big") + d.to_bytes(2, "big") + directory + len(data).to_bytes(2, "big") + data


folder, root, filing, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
lanes = [0, 0, 0, 0]
for name in names:
    for i, c in enumerate(name.encode()):
        lanes[i % 4] = (lanes[i % 4] + c) & 0xFF
out = bytes(lanes)
for name in names:
    data = open(os.path.join(folder, name), "rb").read()
    if not data:
        continue
    if name.endswith("der") or name.endswith("cer"):
        out += record(x509_record(data, filing), root + name)
    elif name.endswith("wtls"):
        out += record(wtls_record(data, filing), root + name)
sys.stdout.buffer.write(out)
