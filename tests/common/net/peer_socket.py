# The listening socket of the Python peers: a socket on 127.0.0.1 at a free
# port, its port printed as the first line ("port N") for peer::ReadPort.
# peer::Process puts this folder on the path of every Python peer, so an
# inline script imports it by name.
import socket


def listen(backlog=1, kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('127.0.0.1', 0))
    if kind == socket.SOCK_STREAM:
        s.listen(backlog)
    print('port %d' % s.getsockname()[1], flush=True)
    return s


def read_head(conn, data=b''):
    # Reads on until the bytes hold a message head's empty line: the head
    # (without its empty line) and the bytes after it, or None and what came
    # when the peer ended its side first.
    while b'\r\n\r\n' not in data:
        more = conn.recv(65536)
        if not more:
            return None, data
        data += more
    head, _, rest = data.partition(b'\r\n\r\n')
    return head, rest
