# The common half of the tests' page servers: a handler that answers with a
# whole body or stalls half way, and the loop that serves it on 127.0.0.1 with
# a port of the system's choice, printed first as "port N". A server script
# imports this module, subclasses PageHandler with its own do_GET and calls
# serve(Handler). say() prints one log line whole: the server answers each
# request on a thread of its own, and print() writes a text and its line end
# apart, so two threads' lines could run together.
import http.server, sys, threading, time

_say_lock = threading.Lock()


def say(text):
    with _say_lock:
        sys.stdout.write(text + '\n')
        sys.stdout.flush()


class PageHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def send(self, status, ctype, body, extra=()):
        self.send_response(status)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def send_stalled(self, ctype, body, seconds=20):
        # Announce the whole body, send its first half, then nothing.
        self.send_response(200)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body[:len(body) // 2])
        self.wfile.flush()
        time.sleep(seconds)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve(handler):
    srv = Server(('127.0.0.1', 0), handler)
    print('port', srv.server_address[1], flush=True)
    srv.serve_forever()
