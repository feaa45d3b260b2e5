// Real peers for the network tests: Python programs started by a test, bound
// to 127.0.0.1, bounded in time (each runs under `timeout`) and stopped when
// the object goes. Also the test program's private network namespace.
#pragma once

#include <string>
#include <vector>

namespace peer {

class Process {
 public:
  // Runs /usr/bin/python3 -u with the arguments, its output readable here,
  // ended after `limitSeconds` at the latest.
  explicit Process(const std::vector<std::string>& pythonArgs, int limitSeconds = 60);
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
