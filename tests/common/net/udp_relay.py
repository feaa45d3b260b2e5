# A UDP relay on 127.0.0.1 between one client and a server port of this
# machine (the first argument): "port N" first (the client's side), then one
# line per datagram, "up <hex>" from the client and "down <hex>" from the
# server, each passed on. The tests read the exchange of a datagram
# protocol from it.
import select
import socket
import sys
from peer_socket import listen

target = ('127.0.0.1', int(sys.argv[1]))
back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
back.bind(('127.0.0.1', 0))
front = listen(kind=socket.SOCK_DGRAM)
client = None
while True:
    ready, _, _ = select.select([front, back], [], [])
    for s in ready:
        data, sender = s.recvfrom(65535)
        if s is front:
            client = sender
            print('up', data.hex(), flush=True)
            back.sendto(data, target)
        else:
            print('down', data.hex(), flush=True)
            if client:
                front.sendto(data, client)
