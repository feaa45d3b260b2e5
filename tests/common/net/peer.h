// Real peers for the network tests: Python programs started by a test, bound
// to 127.0.0.1, bounded in time (each runs under `timeout`) and stopped when
// the object goes. Also the test program's private network namespace.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace peer {

class TempDir;

class Process {
 public:
  // Runs /usr/bin/python3 -u with the arguments, its output readable here,
  // ended after `limitSeconds` at the latest; the shared modules of
  // ScriptsFolder() (peer_socket.py's listen, peer_bytes.py) import by name.
  // From the program's fourth peer on it is forked by the program's peer
  // forker (peer_forker.py), an interpreter with those modules loaded.
  explicit Process(const std::vector<std::string>& pythonArgs, int limitSeconds = 60);
  // Runs another program (argv[0] a full path) the same way, with the
  // variables of `env` ("NAME=value") set, its error output appended to
  // `errorFile` (none: discarded).
  struct Program {
    Program(std::vector<std::string> argv = std::vector<std::string>(), std::string errorFile = std::string(),
            std::vector<std::string> env = std::vector<std::string>())
        : argv(std::move(argv)), errorFile(std::move(errorFile)), env(std::move(env)) {}
    std::vector<std::string> argv;
    std::string errorFile;
    std::vector<std::string> env;
  };
  Process(const Program& program, int limitSeconds);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running() const { return pid_ > 0; }
  // The process id of the `timeout` that runs the program (its parent), or
  // of a Python peer forked by the program's peer forker (peer_forker.py).
  int pid() const { return pid_; }
  // The next line of output (without its newline); empty when none came in
  // time or the program ended.
  std::string ReadLine(int timeoutMs);
  // Waits for the end: the exit code, or -1 when it did not end in time.
  int Wait(int timeoutMs);

 private:
  void Start(const std::vector<std::string>& args, const std::vector<std::string>& setEnv = {},
             const std::string& errorFile = std::string());

  int pid_ = -1;
  int out_ = -1;
  bool forked_ = false;
  std::string buffer_;
};

// A Python HTTP server over `directory` on 127.0.0.1, ended after
// `limitSeconds` at the latest; port() is 0 when it did not come up.
class HttpServer {
 public:
  explicit HttpServer(const std::string& directory, int limitSeconds = 60);
  int port() const { return port_; }

 private:
  Process process_;
  int port_ = 0;
};

// An nginx server (/usr/sbin/nginx) on 127.0.0.1 only, with its
// configuration, logs, pid file, temporary folders and document root in a
// temporary folder of its own, ended after `limitSeconds` at the latest. It
// runs in the foreground as one process ("daemon off", "master_process
// off"): no master hands work to worker processes, so the `user` directive
// does not apply and the process keeps the test's user; under root (as in
// CI) it therefore reads the temporary folder as it is, without switching to
// an unprivileged user that could not. `serverBlock` is added inside the
// server block (locations, gzip, headers...); the document root is root().
// port() is 0 when the server did not come up.
class NginxServer {
 public:
  // `httpBlock` is added inside the http block, before the server (log
  // formats, gzip settings...); relative paths in it (an access_log of its
  // own) are under folder().
  NginxServer(const std::string& serverBlock, const std::vector<std::pair<std::string, std::string>>& files,
              int limitSeconds = 60, const std::string& httpBlock = "");
  ~NginxServer();
  int port() const { return port_; }
  const std::string& root() const { return root_; }
  const std::string& folder() const;
  // Sends a request text on a fresh connection and answers the response
  // head (status line and header lines, with the empty line), or "" when
  // none came within the time limit.
  std::string FetchHead(const std::string& request, int timeoutMs = 5000) const;
  // Sends a request text (one request or several pipelined) on a fresh
  // connection and answers every byte that came until the server closed it
  // or the time limit passed.
  std::string FetchAll(const std::string& request, int timeoutMs = 10000) const;
  // The lines of a log file under folder(), once it holds `atLeast` of them
  // or `timeoutMs` passed: nginx writes a request's line after the last
  // byte went out, so a client that has its answer may be there first.
  std::vector<std::string> LogLines(const std::string& name, size_t atLeast, int timeoutMs = 5000) const;

 private:
  TempDir* dir_;
  std::string root_;
  Process* process_ = nullptr;
  int port_ = 0;
};

// An HTTP/1.1 server of the tests for what nginx will not do, on 127.0.0.1,
// keeping connections open between requests. It prints one line per request
// ("req <connection> <version> <target> <method> <body length>"), read back
// with Requests(). The
// targets it serves (query parameters after "?"):
//   /text?n=N                 NumberedLines(N) with a Content-Length
//   /continue?n=N             "100 Continue" first, then /text
//   /deflate?n=N&wbits=W      NumberedLines(N) deflated by zlib with wbits W
//                             (-15 raw, 15 zlib-wrapped), Content-Encoding
//                             deflate
//   /gzip?n=N&crc=bad|len=bad gzip, its trailer's CRC-32 or length altered
//   /chunked?n=N&bad=zz|trailer|nocrlf
//                             chunked in pieces of 1000 bytes; "zz" as the
//                             first size line, a trailer line after the
//                             last chunk, or "xx" instead of CR LF after the
//                             first chunk's data. A request in HTTP/1.0 is
//                             answered unchunked and the connection closed.
//   /both?n=N                 chunked with a Content-Length of 5 as well
//   /cut?n=N&full=K           a Content-Length of the whole, but only half
//                             of the body before the connection closes; the
//                             K-th request of the target (and later ones)
//                             gets the whole body
//   /status?code=C            status C with an empty body
//   /loop/I                   302 to /loop/I+1
//   /to?location=L&code=C     C (default 302) to the location L
class QuirkServer {
 public:
  explicit QuirkServer(int limitSeconds = 60);
  int port() const { return port_; }
  // The request lines printed so far ("<connection> <version> <target>
  // <method> <body length>"), all of them since the start.
  const std::vector<std::string>& Requests();
  // How many requests had a target beginning with `prefix`.
  int Count(const std::string& prefix);

 private:
  Process process_;
  int port_ = 0;
  std::vector<std::string> requests_;
};

// A server of the pipelining tests on 127.0.0.1 that records how requests
// arrive: one line per received piece of bytes ("recv <connection> <number
// of request lines in the piece>") and one per request ("req <connection>
// <target>"). Every target /<name> is answered with Body(name) and a
// Content-Length. Modes:
//   "http11"   HTTP/1.1 answers, the connection kept
//   "http10"   HTTP/1.0 answers without Connection header, then the
//              connection is closed
//   "reset"    as http11, but the connection that answered two requests
//              is reset (RST) when its third request arrives, once
//   "resetall" every connection is reset when its first request arrives
//   "garbage"  the first request is answered with bytes not beginning
//              with "HT", then the connection is closed; later connections
//              as http11
//   "multipart" as http11, but each body is a multipart/related body of one
//              text part (Body(name)) that only its Content-Length ends
//   "packed"   as http11, but after the first answer of a connection the
//              answers wait until no request came for 50 ms and go out
//              together in one send ("packed <connection> <answers>")
class PipelineServer {
 public:
  explicit PipelineServer(const std::string& mode, int limitSeconds = 60);
  int port() const { return port_; }
  // The lines printed so far (without their first word's meaning changed).
  const std::vector<std::string>& Lines();
  // The "req" lines: {connection, target}.
  std::vector<std::pair<int, std::string>> Requests();
  // The largest number of request lines that arrived in one piece.
  int MostInOnePiece();
  // The body served for a name.
  static std::string Body(const std::string& name);

 private:
  Process process_;
  int port_ = 0;
  std::vector<std::string> lines_;
};

// A Python program of the tests serving on 127.0.0.1 (a script file run by
// /usr/bin/python3): it prints "port N" first, then one line per request it
// serves, read back with Lines(). Ended after `limitSeconds` at the latest.
class ScriptServer {
 public:
  explicit ScriptServer(const std::string& script, int limitSeconds = 120);
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string Url(const std::string& path) const;
  // Every line printed after the port until now (waiting up to `settleMs`
  // for each further line).
  const std::vector<std::string>& Lines(int settleMs = 200);

 private:
  Process process_;
  int port_ = 0;
  std::vector<std::string> lines_;
};

// An HTTP/1.1 server on 127.0.0.1 behind an xor of every byte with 0x5A in
// both directions (the peer of the protocol plug-in tests): it decodes the
// requests, prints "req <connection> <request line>" for each, and answers
// XorBody(request line) xor-ed, with a Content-Length, keeping the
// connection.
class XorServer {
 public:
  static constexpr unsigned char kKey = 0x5A;
  explicit XorServer(int limitSeconds = 60);
  int port() const { return port_; }
  // The request lines received so far.
  std::vector<std::string> Requests();
  static std::string XorBody(const std::string& requestLine);

 private:
  Process process_;
  int port_ = 0;
  std::vector<std::string> requests_;
};

// A TLS server on loopback with a certificate and key (PEM files), in
// HTTP mode. gnutls-serv listens on every address and has no option to
// choose one: it runs when the test program has a network namespace of its
// own (there every address is loopback); elsewhere openssl s_server takes
// its place, bound to 127.0.0.1. Ended after `limitSeconds` at the latest;
// port() is 0 when the server did not come up.
class TlsServer {
 public:
  TlsServer(const std::string& certPem, const std::string& keyPem, int limitSeconds = 30);
  // gnutls-serv alone, with further arguments (--priority, --dhparams,
  // --verify-client-cert...); port() is 0 where it cannot run (no network
  // namespace of the test program's own, or no gnutls-serv).
  TlsServer(const std::string& certPem, const std::string& keyPem, const std::vector<std::string>& gnutlsArgs,
            int limitSeconds);
  ~TlsServer();
  int port() const { return port_; }
  bool gnutls() const { return gnutls_; }
  // The server's output lines so far (waiting up to `settleMs` for each).
  const std::vector<std::string>& Lines(int settleMs = 200);

 private:
  void Start(const std::vector<std::string>& argv, int port, int limitSeconds);

  Process* process_ = nullptr;
  int port_ = 0;
  bool gnutls_ = false;
  std::vector<std::string> lines_;
};

// GStreamer's RTSP server (from Python) on 127.0.0.1 with a
// live audio presentation at "/test" of one or two tracks; port() is 0 when
// it did not come up. Each track's source is `source` (a launch text, such
// as "audiotestsrc is-live=true num-buffers=40", for a stream that ends;
// empty: a live test tone without end).
class RtspServer {
 public:
  explicit RtspServer(int tracks, int limitSeconds = 60, const std::string& source = "");
  int port() const { return port_; }
  // "rtsp://127.0.0.1:<port>/test".
  std::string Url() const;

 private:
  Process process_;
  int port_ = 0;
};

// Kannel's bearerbox and wapbox (Debian's kannel) as a WAP gateway and push
// proxy on loopback, with a configuration written into a temporary folder
// of its own (core, wapbox and ppg groups; free ports; every allow list
// "127.0.0.1"; the push proxy at "/wappush", its initiators trusted). The
// gateway answers WSP over WTP on UDP 127.0.0.1:9201 and sends
// connectionless pushes from 9200 to the terminal's port 2948: those ports
// are fixed, so no two tests that start it may run at once. Both programs
// run under `timeout`; up() is false when they did not come up.
class KannelGateway {
 public:
  static constexpr int kWspPort = 9201;
  static constexpr int kPushSourcePort = 9200;
  explicit KannelGateway(int limitSeconds = 60);
  ~KannelGateway();
  KannelGateway(const KannelGateway&) = delete;
  KannelGateway& operator=(const KannelGateway&) = delete;
  bool up() const { return up_; }
  // The push proxy's port: its address is "http://127.0.0.1:<port>/wappush".
  int ppgPort() const { return ppgPort_; }
  const std::string& folder() const;
  // The lines of the boxes' logs ("bearerbox.log", "wapbox.log").
  std::string Log(const std::string& name) const;

 private:
  TempDir* dir_;
  Process* bearerbox_ = nullptr;
  Process* wapbox_ = nullptr;
  int ppgPort_ = 0;
  bool up_ = false;
};

// Whether Debian's kannel is installed (tools/install-deps.sh).
bool HaveKannel();

// A TCP connection to 127.0.0.1:port kept open between exchanges (for
// peers that keep their connection, such as RTSP servers).
class Connection {
 public:
  explicit Connection(int port);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  bool connected() const { return fd_ >= 0; }
  // Sends every byte; false when the connection failed.
  bool Send(const std::string& bytes);
  // The bytes that arrived once some came (waiting up to timeoutMs); empty
  // when none came in time or the peer closed.
  std::string Receive(int timeoutMs);

 private:
  int fd_ = -1;
};

// A UDP socket bound to a loopback address (127.0.0.1 or another of
// 127.0.0.0/8, to stand for a foreign host) on a port of its own (or the
// port given): the datagrams of the RTP and WAP tests, sent and caught.
class Datagrams {
 public:
  explicit Datagrams(const std::string& address = "127.0.0.1", int port = 0);
  ~Datagrams();
  Datagrams(const Datagrams&) = delete;
  Datagrams& operator=(const Datagrams&) = delete;
  // The bound port (host order); 0 when the socket could not be made.
  int port() const { return port_; }
  // Sends one datagram to 127.0.0.1:port.
  bool SendTo(int port, const std::string& bytes);
  // The next datagram that arrives within timeoutMs, or "". With `fromPort`
  // it gets the port the datagram was sent from (host order; 0 for none).
  std::string Receive(int timeoutMs, int* fromPort = nullptr);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// `size` pseudo-random bytes of a seed (TempDir::WriteFile writes these).
// The Python peers make the same bytes with peer_bytes.py's peer_bytes.
std::string Bytes(size_t size, unsigned seed);

// The folder of the Python peers' shared modules (page_server.py,
// peer_bytes.py, peer_socket.py), on the path of every Python Process.
std::string ScriptsFolder();

// The text bodies of QuirkServer: "line <i> of the body\n" for i from 0.
std::string NumberedLines(int count);

// Sends a request text (one request or several pipelined) on a fresh
// connection to 127.0.0.1:port and answers every byte that came until the
// peer closed it or the time limit passed.
std::string FetchAll(int port, const std::string& request, int timeoutMs = 10000);

// The port a Python program printed as its first line ("port N").
int ReadPort(Process& process, int timeoutMs = 10000);

// Whether the test program runs in a network namespace of its own (made at
// start when the system lets it): then no packet can leave the machine, and a
// name lookup that would ask a name server fails at once.
bool Isolated();

// A temporary folder, removed with what it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // Writes a file of `size` pseudo-random bytes (seeded) and answers them.
  std::string WriteFile(const std::string& name, size_t size, unsigned seed);

 private:
  std::string path_;
};

// Whether tshark and text2pcap are installed (tools/install-deps.sh).
bool HaveTshark();

// tshark's dissectors over packets: each packet's payload goes into a
// capture that text2pcap makes with the header options given ("-T 40000,554"
// a TCP stream to port 554, "-u 40000,9201" UDP datagrams to port 9201),
// and tshark answers the `fields` (its arguments after "-T fields") one line
// per packet. Empty when the capture cannot be made. Bounded in time.
std::string TsharkFields(const std::vector<std::string>& packets, const std::string& headerOptions,
                         const std::string& fields);

}  // namespace peer
