# The bytes of peer::Bytes(n, seed) (tests/common/net/peer.h), for the
# Python peers that send what a test then compares with that function.
def peer_bytes(n, seed):
    x = (seed * 2654435761 + 1) & 0xffffffff
    out = bytearray(n)
    for i in range(n):
        x = (x * 1664525 + 1013904223) & 0xffffffff
        out[i] = x >> 24
    return bytes(out)
