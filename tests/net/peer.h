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
  // ended after `limitSeconds` at the latest.
  explicit Process(const std::vector<std::string>& pythonArgs, int limitSeconds = 60);
  // Runs another program (argv[0] a full path) the same way.
  struct Program {
    std::vector<std::string> argv;
  };
  Process(const Program& program, int limitSeconds);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running() const { return pid_ > 0; }
  // The next line of output (without its newline); empty when none came in
  // time or the program ended.
  std::string ReadLine(int timeoutMs);
  // Waits for the end: the exit code, or -1 when it did not end in time.
  int Wait(int timeoutMs);

 private:
  void Start(const std::vector<std::string>& args);

  int pid_ = -1;
  int out_ = -1;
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
  NginxServer(const std::string& serverBlock, const std::vector<std::pair<std::string, std::string>>& files,
              int limitSeconds = 60);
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

 private:
  TempDir* dir_;
  std::string root_;
  Process* process_ = nullptr;
  int port_ = 0;
};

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

}  // namespace peer
