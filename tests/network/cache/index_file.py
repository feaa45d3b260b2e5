#!/usr/bin/python3
"""An independent reader and writer of "CACHE.INDEX" files, for the tests.

File layout (little-endian 32-bit words, absolute offsets):
  0    header (312): tag[12], protected total, 10 group slots of
       {name[24], stamp}, size total, open flag, serial, reserved
  312  list heads {first, last}: age, reserved, free
  336  bucket heads {first, last}
  then blocks: 72-byte record header, key bytes, data bytes.
Record header: checksum, hash, link, flags, group[24], owner, capacity,
data length, key length, chain prev, chain next, age prev, age next.

Usage:
  index_file.py dump FILE BUCKETS          -> JSON on stdout
  index_file.py lines FILE BUCKETS         -> the same as lines of words
  index_file.py write FILE BUCKETS LAYOUT    -> writes FILE from a JSON layout
  index_file.py patch FILE AT FIELD VALUE RESEAL -> one word at AT + FIELD
"""
import json
import struct
import sys

HEADER = 312
AGE_HEAD = 312
FREE_HEAD = 328
BUCKETS = 336
RECORD = 72
MASK = 0xFFFFFFFF


def key_hash(key: bytes) -> int:
    h = 1
    for b in key:
        if b >= 0x80:
            b -= 256
        h = (h * 0x1003F + b) & MASK
    return h


def signed(v):
    return v - (1 << 32) if v & 0x80000000 else v


COVERED = ("hash", "link", "flags", "owner", "capacity", "data_length", "key_length",
           "chain_prev", "chain_next", "age_prev", "age_next")


def checksum(rec):
    return (-sum(rec[k] & MASK for k in COVERED)) & MASK


def parse_record(blob, offset):
    if offset + RECORD > len(blob):
        return None
    w = struct.unpack_from("<4I", blob, offset)
    group = blob[offset + 16:offset + 40].split(b"\0", 1)[0]
    t = struct.unpack_from("<8I", blob, offset + 40)
    rec = {
        "offset": offset, "checksum": w[0], "hash": w[1], "link": w[2], "flags": w[3],
        "group": group.decode("latin1"), "owner": t[0], "capacity": t[1], "data_length": t[2],
        "key_length": t[3], "chain_prev": t[4], "chain_next": t[5], "age_prev": t[6], "age_next": t[7],
    }
    valid = all(signed(rec[k]) >= 0 for k in ("capacity", "chain_prev", "chain_next", "age_prev", "age_next"))
    rec["valid"] = valid and checksum(rec) == rec["checksum"]
    return rec


def walk(blob, head_at, next_field, limit):
    """Offsets of one list; stops at the end, a bad record or a loop."""
    out = []
    first = struct.unpack_from("<I", blob, head_at)[0]
    at = signed(first)
    seen = set()
    while at > 0 and len(out) < limit:
        if at in seen:
            return out, "loop"
        seen.add(at)
        rec = parse_record(blob, at)
        if rec is None or not rec["valid"]:
            return out, "invalid"
        out.append(rec)
        at = signed(rec[next_field])
    return out, "end"


def dump(path, buckets):
    blob = open(path, "rb").read()
    tag = blob[0:12].split(b"\0", 1)[0].decode("latin1")
    prot, = struct.unpack_from("<i", blob, 12)
    groups = []
    for i in range(10):
        base = 16 + 28 * i
        name = blob[base:base + 24].split(b"\0", 1)[0].decode("latin1")
        stamp, = struct.unpack_from("<I", blob, base + 24)
        groups.append({"name": name, "stamp": stamp})
    total, open_flag, serial, reserved = struct.unpack_from("<iIII", blob, 296)
    limit = len(blob) // RECORD + 2
    result = {
        "length": len(blob), "tag": tag, "protected": prot, "total": total, "open": open_flag,
        "serial": serial, "reserved": reserved, "groups": groups,
        "age_head": list(struct.unpack_from("<II", blob, AGE_HEAD)),
        "reserved_head": list(struct.unpack_from("<II", blob, 320)),
        "free_head": list(struct.unpack_from("<II", blob, FREE_HEAD)),
        "records": [], "chains_sorted": True, "walk_ends": [],
    }
    for b in range(buckets):
        head_at = BUCKETS + 8 * b
        recs, end = walk(blob, head_at, "chain_next", limit)
        result["walk_ends"].append(end)
        prev = head_at
        last_hash = -1
        for r in recs:
            key = blob[r["offset"] + RECORD:r["offset"] + RECORD + r["key_length"]]
            data = blob[r["offset"] + RECORD + r["key_length"]:
                        r["offset"] + RECORD + r["key_length"] + r["data_length"]]
            if r["hash"] < last_hash:
                result["chains_sorted"] = False
            last_hash = r["hash"]
            result["records"].append({
                "bucket": b, "offset": r["offset"], "key": key.decode("latin1"), "data": data.hex(),
                "hash": r["hash"], "hash_ok": key_hash(key) == r["hash"] and r["hash"] % buckets == b,
                "prev_ok": r["chain_prev"] == prev, "link": r["link"], "flags": r["flags"],
                "group": r["group"], "owner": r["owner"], "capacity": r["capacity"],
                "fits": r["capacity"] >= r["key_length"] + r["data_length"],
            })
            prev = r["offset"]
        last_head = struct.unpack_from("<I", blob, head_at + 4)[0]
        if end == "end" and last_head != (recs[-1]["offset"] if recs else 0):
            result["walk_ends"][-1] = "bad-last"
    age, end = walk(blob, AGE_HEAD, "age_next", limit)
    result["age"] = [r["offset"] for r in age]
    result["age_end"] = end
    free, end = walk(blob, FREE_HEAD, "chain_next", limit)
    result["free"] = [{"offset": r["offset"], "capacity": r["data_length"]} for r in free]
    result["free_end"] = end
    return result


def write(path, buckets, layout):
    """Writes an index: layout = {tag, serial, total, protected, open, records:
    [{key, data (hex), flags, link, owner, group}]} in age order, newest
    first; protected records (flag 4) stay out of the age list."""
    n = len(layout["records"])
    base = BUCKETS + 8 * buckets
    recs = []
    at = base
    for r in layout["records"]:
        key = r["key"].encode("latin1")
        data = bytes.fromhex(r.get("data", ""))
        rec = {"offset": at, "key": key, "data": data, "hash": key_hash(key), "link": r.get("link", 0),
               "flags": r.get("flags", 2), "owner": r.get("owner", 0), "group": r.get("group", ""),
               "capacity": len(key) + len(data) + r.get("slack", 0), "data_length": len(data),
               "key_length": len(key), "chain_prev": 0, "chain_next": 0, "age_prev": 0, "age_next": 0}
        recs.append(rec)
        at += RECORD + rec["capacity"]
    heads = [[0, 0] for _ in range(buckets)]
    for b in range(buckets):
        chain = sorted([r for r in recs if r["hash"] % buckets == b], key=lambda r: r["hash"])
        prev = BUCKETS + 8 * b
        for i, r in enumerate(chain):
            r["chain_prev"] = prev
            r["chain_next"] = chain[i + 1]["offset"] if i + 1 < len(chain) else 0
            prev = r["offset"]
        if chain:
            heads[b] = [chain[0]["offset"], chain[-1]["offset"]]
    aged = [r for r in recs if not r["flags"] & 4]
    prev = AGE_HEAD
    for i, r in enumerate(aged):
        r["age_prev"] = prev
        r["age_next"] = aged[i + 1]["offset"] if i + 1 < len(aged) else 0
        prev = r["offset"]
    age_head = [aged[0]["offset"], aged[-1]["offset"]] if aged else [0, 0]
    out = bytearray(at)
    out[0:12] = layout.get("tag", "CACHE1.7").encode("latin1").ljust(12, b"\0")[:12]
    struct.pack_into("<i", out, 12, layout.get("protected", 0))
    struct.pack_into("<iIII", out, 296, layout.get("total", 0), layout.get("open", 0), layout.get("serial", 0), 0)
    struct.pack_into("<II", out, AGE_HEAD, *age_head)
    for b in range(buckets):
        struct.pack_into("<II", out, BUCKETS + 8 * b, *heads[b])
    for r in recs:
        r["checksum"] = checksum(r)
        o = r["offset"]
        struct.pack_into("<4I", out, o, r["checksum"], r["hash"], r["link"], r["flags"])
        out[o + 16:o + 40] = r["group"].encode("latin1").ljust(24, b"\0")[:24]
        struct.pack_into("<8I", out, o + 40, r["owner"], r["capacity"], r["data_length"], r["key_length"],
                         r["chain_prev"], r["chain_next"], r["age_prev"], r["age_next"])
        out[o + RECORD:o + RECORD + len(r["key"])] = r["key"]
        out[o + RECORD + len(r["key"]):o + RECORD + len(r["key"]) + len(r["data"])] = r["data"]
    with open(path, "wb") as f:
        f.write(bytes(out[:at]))
    return {r["key"].decode("latin1"): r["offset"] for r in recs}


def lines(d):
    """The dump as lines of words, for readers without JSON."""
    out = ["header %s %d %d %d %d %d %d" % (d["tag"] or "-", d["length"], d["protected"], d["total"], d["open"],
                                           d["serial"], d["reserved"])]
    for i, g in enumerate(d["groups"]):
        out.append("group %d %s %d" % (i, g["name"] or "-", g["stamp"]))
    for r in d["records"]:
        out.append("record %d %d %d %d %d %d %d %d %d %d %s %s %s" % (
            r["bucket"], r["offset"], r["hash"], r["link"], r["flags"], r["owner"], r["capacity"],
            int(r["hash_ok"]), int(r["prev_ok"]), int(r["fits"]), r["key"].encode("latin1").hex() or "-",
            r["data"] or "-", r["group"] or "-"))
    out.append("age %s %s" % (d["age_end"], " ".join(str(o) for o in d["age"])))
    out.append("free %s %s" % (d["free_end"], " ".join("%d:%d" % (f["offset"], f["capacity"]) for f in d["free"])))
    out.append("chains %d %s" % (int(d["chains_sorted"]), " ".join(sorted(set(d["walk_ends"])))))
    out.append("heads %d %d %d %d %d %d" % tuple(d["age_head"] + d["reserved_head"] + d["free_head"]))
    return "\n".join(out) + "\n"


def patch(path, offset, field_offset, value, reseal):
    """Writes one word of the file; with reseal, the record at `offset` gets
    the checksum its words now need."""
    blob = bytearray(open(path, "rb").read())
    struct.pack_into("<I", blob, offset + field_offset, value & MASK)
    if reseal:
        rec = parse_record(bytes(blob), offset)
        struct.pack_into("<I", blob, offset, checksum(rec))
    open(path, "wb").write(bytes(blob))


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "dump":
        json.dump(dump(sys.argv[2], int(sys.argv[3])), sys.stdout)
    elif len(sys.argv) >= 4 and sys.argv[1] == "lines":
        sys.stdout.write(lines(dump(sys.argv[2], int(sys.argv[3]))))
    elif len(sys.argv) >= 5 and sys.argv[1] == "write":
        json.dump(write(sys.argv[2], int(sys.argv[3]), json.loads(sys.argv[4])), sys.stdout)
    elif len(sys.argv) >= 7 and sys.argv[1] == "patch":
        patch(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
