# Starts the Python peers of one test program (tests/common/net/peer.cpp,
# Process): an interpreter that has already imported what the peers use forks
# a child for each peer, instead of a new interpreter starting and importing
# it all again (most of a peer's start, hundreds per test program).
#
# The test program talks to it over a sequenced-packet socket, fd 3. A start
# is one packet: NUL-separated fields (time limit in seconds, working folder,
# argument count, the arguments as python3 takes them after its own options:
# a script and its arguments or "-c", a program and its arguments, then the
# environment's NAME=value entries) with the write end of the child's output
# pipe attached. Answers: "started <pid>" (-1 when no child could be made)
# and, for every child that ends, "ended <pid> <exit code>" (128 + the
# signal's number when a signal ended it).
#
# A child is what "python3 -u" would be: its own process group (as timeout
# makes one, so that stopping the group ends what the peer started), its
# output unbuffered into the pipe, errors to /dev/null, the arguments,
# environment and folder of the request, its path the script's folder first
# and then the request's PYTHONPATH, ended by SIGALRM at the time limit.
# The forker ends when the test program closes the socket.
import gc
import io
import os
import signal
import socket
import sys
import traceback
import types

# What the peers import; a child that needs more imports it as usual.
import base64, email.parser, email.utils, gzip, hashlib, http.client, http.server, json  # noqa: E401,F401
import random, select, socketserver, ssl, struct, threading, time, urllib.parse, zlib  # noqa: E401,F401
import page_server, peer_bytes, peer_socket  # noqa: E401,F401

control = socket.socket(fileno=3)
base_path = sys.path[1:]


def tell(text):
    try:
        control.send(text.encode())
    except OSError:
        pass


def reap(*_):
    while True:
        try:
            pid, status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return
        code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)
        tell('ended %d %d' % (pid, code))


def run(fields, out):
    limit, folder, count = int(fields[0]), fields[1], int(fields[2])
    args = fields[3:3 + count]
    env = dict(e.split('=', 1) for e in fields[3 + count:] if '=' in e)
    control.close()
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    os.dup2(out, 1)
    os.close(out)
    null = os.open('/dev/null', os.O_WRONLY)
    os.dup2(null, 2)
    os.close(null)
    sys.stdout = io.TextIOWrapper(io.FileIO(1, 'w', closefd=False), write_through=True)
    sys.stderr = io.TextIOWrapper(io.FileIO(2, 'w', closefd=False), write_through=True)
    os.chdir(folder)
    os.environ.clear()
    os.environ.update(env)
    signal.alarm(max(1, limit))
    if args[0] == '-c':
        source, name, first = args[1], '<string>', ''
        sys.argv = ['-c'] + args[2:]
    else:
        with open(args[0], 'rb') as f:
            source = f.read()
        name, first = args[0], os.path.dirname(os.path.abspath(args[0]))
        sys.argv = args
    extra = [p for p in env.get('PYTHONPATH', '').split(':') if p]
    sys.path[:] = [first] + extra + [p for p in base_path if p not in extra]
    main = types.ModuleType('__main__')
    if first:
        main.__file__ = name
    sys.modules['__main__'] = main
    code = 0
    try:
        exec(compile(source, name, 'exec'), main.__dict__)
    except SystemExit as e:
        if e.code is None:
            code = 0
        elif isinstance(e.code, int):
            code = e.code
        else:
            print(e.code, file=sys.stderr)
            code = 1
    except BaseException:
        traceback.print_exc()
        code = 1
    try:
        sys.stdout.flush()
        sys.stderr.flush()
    except BaseException:
        pass
    os._exit(code & 0xFF)


def main():
    signal.signal(signal.SIGCHLD, reap)
    # The children share the imported objects' pages until they write them:
    # the collector leaves these alone.
    gc.collect()
    gc.freeze()
    while True:
        try:
            data, fds, _, _ = socket.recv_fds(control, 1 << 20, 1)
        except OSError:
            return
        if not data:
            return
        if not fds:
            tell('started -1')
            continue
        fields = [os.fsdecode(f) for f in data.split(b'\0')]
        try:
            pid = os.fork()
        except OSError:
            os.close(fds[0])
            tell('started -1')
            continue
        if pid == 0:
            try:
                os.setpgid(0, 0)
                run(fields, fds[0])
            except BaseException:
                pass
            os._exit(127)
        try:
            os.setpgid(pid, pid)
        except OSError:
            pass  # the child made its group already, or ended
        os.close(fds[0])
        tell('started %d' % pid)


main()
