/*
 * Provides the far ends of the network tests: Python scripts, nginx, TLS servers and a WAP gateway
 * run as child processes, and plain loopback sockets for the tests' own use. A server object owns
 * its Process and learns its port either from a "port N" line the child prints or by probing a
 * port picked beforehand; port 0 stands for a server that did not come up. Process hands Python
 * peers to one shared Forker after the first few and otherwise spawns them under a time limit,
 * reads their output through a pipe and ends them in its destructor. Before main the program tries
 * to enter a network namespace of its own, and what it starts later inherits that. Several helpers
 * rebuild in C++ the bodies that the embedded scripts send, so the two sides must change together.
 */
#include "tests/common/net/peer.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace peer {
namespace {

// Initialised with a constant, so the value that EnterPrivateNetwork stores before main is not
// overwritten by a later initialisation. Nothing writes it after that, so threads read it without
// a lock.
bool g_isolated = false;

// Brings the namespace's loopback interface up.
bool LoopbackUp() {
  // This socket carries no traffic; the interface requests below just need a socket descriptor to
  // be made on.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  if (ok) {
    // The flags were read first so that IFF_UP is added to those already set and the others keep
    // their values.
    ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
    ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  }
  close(fd);
  return ok;
}

// Before main, while the program has one thread: a network namespace of its
// own with only a loopback interface. Every thread and child made later
// lives in it.
__attribute__((constructor)) void EnterPrivateNetwork() {
  // The loopback interface of a new namespace starts down, so the program counts as isolated only
  // when it could also be brought up. Where unshare is refused, the program stays in the network
  // it was started in and g_isolated remains false.
  if (unshare(CLONE_NEWNET) == 0) g_isolated = LoopbackUp();
}

}  // namespace

bool Isolated() { return g_isolated; }

namespace {

// The environment with `setEnv`'s NAME=value entries in place of those of
// the same names.
std::vector<std::string> Environment(const std::vector<std::string>& setEnv) {
  std::vector<std::string> env = setEnv;
  for (char** e = environ; *e; ++e) {
    const bool replaced = std::any_of(setEnv.begin(), setEnv.end(), [e](const std::string& s) {
      // The length takes in the equals sign, so whole names are compared: for NAME=value it is 5,
      // which matches an inherited NAME=old but not NAMES=old. Each entry of setEnv must contain
      // an equals sign; without one the length wraps to 0 and every inherited variable would count
      // as replaced.
      const size_t name = s.find('=') + 1;
      return std::strncmp(*e, s.c_str(), name) == 0;
    });
    if (!replaced) env.push_back(*e);
  }
  return env;
}

// The program's Python peers are forked by one interpreter that has
// imported what they use already (peer_forker.py, which describes the
// exchange): a peer then starts in a fraction of a new interpreter's time.
// The forker's own start (an interpreter importing all of that) costs
// about what it saves on three peers: a program's first three peers start as
// new interpreters, the forker with the fourth. Shared by the program's
// threads.
class Forker {
 public:
  static Forker& Get() {
    static Forker* forker = new Forker();  // outlives every peer
    return *forker;
  }

  // Starts a peer writing into `out`; its process id, or -1 (then the peer
  // is started the usual way).
  int Start(const std::vector<std::string>& args, const std::vector<std::string>& env, int limitSeconds, int out) {
    // Held until the answer is in, so one start at a time uses the socket and the process id that
    // comes back belongs to this request.
    std::lock_guard<std::mutex> hold(mutex_);
    // Refused calls are counted too: calls one to three answer -1 and the fourth is the first to
    // reach Running. The order of the two tests keeps the forker from being launched for a program
    // with few peers.
    if (++starts_ <= kAlone || !Running()) return -1;
    // The request is one message of fields separated by NUL bytes: the limit, the current folder,
    // the number of arguments, the arguments, then the environment. The count marks where the
    // arguments end. For a limit of 60, folder /w and arguments -c and x, the fields are 60, /w,
    // 2, -c, x and then the NAME=value entries.
    std::string request = std::to_string(limitSeconds);
    request += '\0';
    request += std::filesystem::current_path().string();
    request += '\0';
    request += std::to_string(args.size());
    for (const std::string& a : args) request += '\0' + a;
    for (const std::string& e : env) request += '\0' + e;
    iovec part{request.data(), request.size()};
    // CMSG_SPACE counts the padding after the data and sizes the buffer, while CMSG_LEN below
    // leaves it out; the array needs the alignment of the header that is written into it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    // SCM_RIGHTS gives the receiver a duplicate of the descriptor itself, which is why the caller
    // can close its own copy as soon as Start returns.
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &out, sizeof(int));
    // The socket keeps message boundaries, so a request goes out whole or fails and no partial
    // send has to be resumed. MSG_NOSIGNAL turns a forker that has gone into an error here instead
    // of a SIGPIPE that would end the test program.
    if (sendmsg(fd_, &m, MSG_NOSIGNAL) != ssize_t(request.size())) return Broken();
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      // The 30 seconds apply to each message, not to the whole start. Ends of earlier peers may
      // arrive ahead of the answer; Take stores those and leaves pid at 0, so the loop reads on. A
      // reported -1 is not 0 and is returned, which sends the caller to the usual way of starting.
      if (poll(&p, 1, 30000) <= 0) return Broken();
      int pid = 0;
      if (!Take(&pid)) return Broken();
      if (pid != 0) return pid;
    }
  }

  // The peer's exit code once it ended within `timeoutMs`, else -1.
  int Wait(int pid, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int fd = -1;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        // Takes in whatever has arrived without waiting. The messages may concern other peers;
        // their codes go into ended_, where the threads waiting for those peers find them.
        for (pollfd p{fd_, POLLIN, 0}; fd_ >= 0 && poll(&p, 1, 0) > 0; p.revents = 0) {
          int ignored = 0;
          if (!Take(&ignored)) {
            Broken();
            break;
          }
        }
        auto it = ended_.find(pid);
        if (it != ended_.end()) {
          const int code = it->second;
          // A code is handed out once. Left in the map, it could later be taken for the end of a
          // new peer that got the same process id.
          ended_.erase(it);
          return code;
        }
        // Tested after the map, so an end that arrived before the forker was lost is still
        // reported.
        if (fd_ < 0) return -1;
        fd = fd_;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return -1;
      // Unlocked: another thread may read this peer's end meanwhile.
      pollfd p{fd, POLLIN, 0};
      // Waits 10 ms at most per round. If another thread reads this peer's end from the socket,
      // the poll here sees nothing, and only the next look into ended_ finds it.
      poll(&p, 1, int(std::min<long long>(left, 10)));
    }
  }

 private:
  Forker() = default;

  // Launches the forker on the first call and afterwards tells whether it is still there. It is
  // tried once per program: after a failed launch or a call of Broken, tried_ keeps the answer
  // false and later peers start as interpreters of their own.
  bool Running() {
    if (fd_ >= 0 || tried_) return fd_ >= 0;
    tried_ = true;
    int sv[2];
    // A sequenced-packet pair keeps each message apart, so Take gets exactly one answer from one
    // recv and needs no framing.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The forker's end as its fd 3 (dup2 onto another number clears the
    // close-on-exec flag).
    const int theirs = sv[1] == 3 ? fcntl(sv[1], F_DUPFD_CLOEXEC, 4) : sv[1];
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string script = ScriptsFolder() + "/peer_forker.py";
    const char* path = std::getenv("PYTHONPATH");
    // The scripts folder comes first, so its modules win over others of the same name, and a
    // search path the user already set is kept behind it.
    std::vector<std::string> env =
        Environment({"PYTHONPATH=" + ScriptsFolder() + (path && *path ? std::string(":") + path : std::string())});
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"/usr/bin/python3", "-u", script.c_str(), nullptr};
    pid_t pid = -1;
    const int rc = theirs >= 0 ? posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data()) : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (theirs != sv[1] && theirs >= 0) close(theirs);
    // The forker holds its own copy by now. If this one stayed open, the forker's death would not
    // show as an end of stream on sv[0].
    close(sv[1]);
    if (rc != 0) {
      close(sv[0]);
      return false;
    }
    fd_ = sv[0];
    return true;
  }

  // Reads one answer: a start's process id into `started` (0 for an end,
  // which is kept for Wait); false when the forker is gone.
  bool Take(int* started) {
    char text[64];
    // One byte is kept back for the terminator that sscanf needs.
    const ssize_t n = recv(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return false;
    text[n] = '\0';
    int pid = 0, code = 0;
    // A text of neither form leaves the output untouched. Both callers set it to 0 beforehand, so
    // such a message is passed over like an end.
    if (std::sscanf(text, "started %d", &pid) == 1) {
      *started = pid;  // -1: no child could be made
    } else if (std::sscanf(text, "ended %d %d", &pid, &code) == 2) {
      ended_[pid] = code;
      *started = 0;
    }
    return true;
  }

  // Gives up the forker for the rest of the program. The -1 lets Start return the result directly;
  // codes already in ended_ stay there for Wait.
  int Broken() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return -1;
  }

  static constexpr int kAlone = 3;

  std::mutex mutex_;
  // This program's end of the socket pair; -1 before the launch and again after Broken.
  int fd_ = -1;
  bool tried_ = false;
  int starts_ = 0;
  // Exit codes by process id, for peers that have ended and that Wait has not yet handed out.
  std::map<int, int> ended_;
};

}  // namespace

// Tries the forker first and falls back to a new interpreter under the timeout program, so a
// caller sees the same object either way. The forked_ flag records which it was, because signals
// and waiting differ between the two.
Process::Process(const std::vector<std::string>& pythonArgs, int limitSeconds) {
  // The shared modules (peer_socket.py, peer_bytes.py) import by name.
  const char* path = std::getenv("PYTHONPATH");
  const std::string pythonPath = "PYTHONPATH=" + ScriptsFolder() + (path && *path ? std::string(":") + path : std::string());
  int fds[2];
  // Close-on-exec keeps this pipe out of children that other threads start meanwhile; a stray copy
  // of the write end would hold the pipe open after the peer has ended.
  if (pipe2(fds, O_CLOEXEC) == 0) {
    const int pid = Forker::Get().Start(pythonArgs, Environment({pythonPath}), limitSeconds, fds[1]);
    // Closed whether or not the forker took the peer: while this program holds a write end,
    // reading could not report the end of the output.
    close(fds[1]);
    if (pid > 0) {
      pid_ = pid;
      out_ = fds[0];
      forked_ = true;
      return;
    }
    close(fds[0]);
  }
  // The -u switch turns off Python's output buffering, which for a pipe would otherwise hold back
  // lines a test is waiting for.
  std::vector<std::string> args = {"/usr/bin/timeout", std::to_string(limitSeconds), "/usr/bin/python3", "-u"};
  args.insert(args.end(), pythonArgs.begin(), pythonArgs.end());
  Start(args, {pythonPath});
}

// The process id kept is that of the timeout program, which passes on the exit code of the program
// it runs, or answers 124 when the limit ended it.
Process::Process(const Program& program, int limitSeconds) {
  std::vector<std::string> args = {"/usr/bin/timeout", std::to_string(limitSeconds)};
  args.insert(args.end(), program.argv.begin(), program.argv.end());
  Start(args, program.env, program.errorFile);
}

// Started with posix_spawn: a fork of a test program (a large sanitizer
// process) copies its page tables, which made most of the peers' start.
void Process::Start(const std::vector<std::string>& args, const std::vector<std::string>& setEnv,
                    const std::string& errorFile) {
  int fds[2];
  // The members are set only at the very end, so a failure of the pipe or of the spawn leaves the
  // object as it was, without a process.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made at number 1 does not carry the close-on-exec flag, so it survives into the
  // program while both original pipe ends close by themselves.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (errorFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    // Opened for appending, so programs given the same error file add to it instead of wiping what
    // is there.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The pointers collected next lead into these strings, so this vector must stay alive and
  // unchanged until the spawn has returned.
  std::vector<std::string> environment = Environment(setEnv);
  std::vector<char*> env;
  for (std::string& e : environment) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  out_ = fds[0];
}

Process::~Process() {
  if (pid_ > 0) {
    // A forked peer leads a process group of its own, as `timeout` does.
    kill(forked_ ? -pid_ : pid_, SIGTERM);
    // Allows three seconds for an orderly end before the kill. The second test matters because
    // Wait sets pid_ to -1 when it collects the process, and a signal must not go to a number that
    // is no longer this peer's.
    if (Wait(3000) == -1 && pid_ > 0) {
      kill(forked_ ? -pid_ : pid_, SIGKILL);
      // A forked peer is the forker's child, so its end can be learned only through the forker. A
      // spawned one is this program's child and has to be collected with waitpid, or it would
      // remain as a zombie.
      if (forked_) {
        Wait(3000);
      } else {
        waitpid(pid_, nullptr, 0);
      }
    }
  }
  if (out_ >= 0) close(out_);
}

// Answers the next whole line without its newline. An empty string stands for a timeout, for the
// end of the output and also for a blank line, so the loops that read until an empty answer stop
// at a blank line too. Text without a final newline is kept in the buffer and not returned.
std::string Process::ReadLine(int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0) return {};
    // What the program wrote already is read even when the time is up: on
    // a loaded machine a short wait can be over before the first look, and
    // a caller that reads what came so far (with a wait of a few
    // milliseconds) would miss lines that were there.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{out_, POLLIN, 0};
    // The wait is raised to at least 0 because poll takes a negative timeout as waiting without
    // end.
    if (poll(&p, 1, int(std::max<decltype(left)>(left, 0))) <= 0) {
      if (left <= 0) return {};
      // With time left, a poll that brought nothing, for example because a signal interrupted it,
      // is simply repeated with the time that remains.
      continue;
    }
    char chunk[512];
    ssize_t n = read(out_, chunk, sizeof chunk);
    // The buffer holds no complete line at this point, as the top of the loop has just looked, so
    // closing here loses none. Later calls see the descriptor at -1 and return at once.
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return {};
    }
    buffer_.append(chunk, size_t(n));
  }
}

// Gives the exit code once; -1 means still running, or nothing left to wait for. Clearing pid_ on
// success keeps the destructor from signalling a process id the system may have given away again.
int Process::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (forked_) {
    const int code = Forker::Get().Wait(pid_, timeoutMs);
    if (code != -1) pid_ = -1;
    return code;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      // An end by signal is reported as the shell does it, as 128 plus the signal number: SIGTERM,
      // 15, gives 143. That keeps it apart from the -1 of a process still running.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    // Checked after waitpid, so even a timeout of 0 looks at the process once.
    if (std::chrono::steady_clock::now() >= end) return -1;
    usleep(5000);
  }
}

ScriptServer::ScriptServer(const std::string& script, int limitSeconds)
    : process_(std::vector<std::string>{script}, limitSeconds) {
  // Blocks until the script has printed its port, so a request made right after construction finds
  // it listening, provided the script prints only after it listens.
  port_ = ReadPort(process_);
}

std::string ScriptServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The pause applies to each line, so a script that keeps printing keeps the call going. The list
// holds everything since the start, and the reference returned sees lines that later calls add.
const std::vector<std::string>& ScriptServer::Lines(int settleMs) {
  for (;;) {
    std::string line = process_.ReadLine(settleMs);
    if (line.empty()) break;
    lines_.push_back(line);
  }
  return lines_;
}

// The port must be on the next line read. Any other line is used up and gives 0, as do a timeout
// and a peer that ended early.
int ReadPort(Process& process, int timeoutMs) {
  std::string line = process.ReadLine(timeoutMs);
  int port = 0;
  if (std::sscanf(line.c_str(), "port %d", &port) != 1) return 0;
  return port;
}

namespace {
// Serves a folder over HTTP on 127.0.0.1 with a port of the system's choice,
// printing "port N" first.
const char kHttpServer[] = R"PY(
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *a: None
# A page's pictures come over many connections at once: with the default
# backlog of 5 the kernel drops the later connections' first packets, and
# their senders wait a second to send them again.
http.server.ThreadingHTTPServer.request_queue_size = 128
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
print('port', server.server_address[1], flush=True)
server.serve_forever()
)PY";
}  // namespace

// After -c and the program text, Python numbers the remaining arguments from 1, so the folder
// arrives as sys.argv[1].
HttpServer::HttpServer(const std::string& directory, int limitSeconds)
    : process_({"-c", kHttpServer, directory}, limitSeconds) {
  port_ = ReadPort(process_);
}

TempDir::TempDir() {
  // mkdtemp writes the name it chose over the X letters, so this has to be a writable array. On
  // failure path_ stays empty, which the destructor and the servers test for.
  char pattern[] = "/tmp/corvane-net-XXXXXX";
  if (char* p = mkdtemp(pattern)) path_ = p;
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    // With an error code, a removal that fails does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

std::string ScriptsFolder() { return std::string(CORVANE_SOURCE_DIR "/tests/common/net"); }

// A linear congruential generator modulo 2^32: equal size and seed give equal bytes in every run,
// and a longer result begins with the shorter one. The top byte is used because the low bits of
// such a generator repeat after short periods. Seed 0 starts x at 1; the first step makes it
// 1015568748, whose top byte is 60.
std::string Bytes(size_t size, unsigned seed) {
  std::string data(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    data[i] = char(x >> 24);
  }
  return data;
}

// Returns the content as well, so a test can compare what it received without reading the file
// back.
std::string TempDir::WriteFile(const std::string& name, size_t size, unsigned seed) {
  std::string data = Bytes(size, seed);
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out.write(data.data(), std::streamsize(data.size()));
  return data;
}

namespace {

// A loopback port that was free a moment ago.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof sa;
  int port = 0;
  // The port field is still 0 from the memset, which asks the system to choose; getsockname then
  // reads the choice. The socket never listens and is closed at once, so a server can bind the
  // port next.
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) == 0)
    port = ntohs(sa.sin_port);
  close(fd);
  return port;
}

// A connected loopback socket, or -1.
int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(uint16_t(port));
  // A refused connection is an ordinary answer here: the servers that print no port are probed
  // with this until one succeeds.
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends `request` to 127.0.0.1:port and reads the answer until `until` has
// come (nullptr: until the peer closes), the peer closes or timeoutMs pass.
// What came, or nothing when the connection fails.
std::string Exchange(int port, const std::string& request, int timeoutMs, const char* until) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // A failed send does not end the exchange. A server may answer and close before it has taken
    // the whole request, and what it sent is still read below.
    if (n <= 0) break;
    sent += size_t(n);
  }
  std::string data;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The search covers everything received so far, so the marker is found even when it was split
  // between two reads.
  while (!until || data.find(until) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // Returns to the top on a timeout or an interruption, where the time left decides whether to
    // stop.
    if (poll(&p, 1, int(left)) <= 0) continue;
    char chunk[16384];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    data.append(chunk, size_t(n));
  }
  close(fd);
  return data;
}

}  // namespace

namespace {

// GStreamer's RTSP server: a live audio presentation at "/test" of
// sys.argv[1] tracks (a live source, since a non-live one stalls DESCRIBE);
// prints "port N" once it listens and serves until it is ended.
const char kRtspServer[] = R"PY(
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

SOURCE = "audiotestsrc is-live=true"
BRANCH = "%s ! audioconvert ! audio/x-raw,rate=8000,channels=1 ! rtpL16pay name=pay%d pt=%d"


def main():
    tracks = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    source = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else SOURCE
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch("( " + " ".join(BRANCH % (source, i, 96 + i) for i in range(tracks)) + " )")
    factory.set_shared(True)
    server.get_mount_points().add_factory("/test", factory)
    if server.attach(None) == 0:
        sys.exit("the server did not attach")
    print("port %d" % server.get_bound_port(), flush=True)
    GLib.MainLoop().run()


main()
)PY";

}  // namespace

// An empty source makes the script use its own test tone. Tracks get payload types from 96 up, so
// two tracks are 96 and 97.
RtspServer::RtspServer(int tracks, int limitSeconds, const std::string& source)
    : process_(std::vector<std::string>{"-c", kRtspServer, std::to_string(tracks), source}, limitSeconds) {
  // GStreamer takes a few seconds to load its plug-ins the first time.
  port_ = ReadPort(process_, 30000);
}

std::string RtspServer::Url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/test"; }

namespace {

// What one receive on the socket brings once it is readable (up to
// timeoutMs): a datagram, or the bytes that arrived; "" for none or a
// closed peer.
std::string ReceiveSome(int fd, int timeoutMs) {
  if (fd < 0) return {};
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return {};
  char chunk[16384];
  // One read only: of a datagram longer than the buffer the rest is lost, while the rest of a
  // stream stays queued for the next call.
  ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  return n > 0 ? std::string(chunk, size_t(n)) : std::string();
}

}  // namespace

Datagrams::Datagrams(const std::string& address, int port) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  socklen_t length = sizeof sa;
  // With port 0 the system picks one, and getsockname replaces it in sa by the real number. If a
  // step fails, fd_ goes back to -1, which makes SendTo answer false and Receive an empty string.
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
      bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(sa.sin_port);
}

Datagrams::~Datagrams() {
  if (fd_ >= 0) close(fd_);
}

// The target is the loopback address, whatever address this socket was bound to.
bool Datagrams::SendTo(int port, const std::string& bytes) {
  if (fd_ < 0) return false;
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(uint16_t(port));
  return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
         ssize_t(bytes.size());
}

std::string Datagrams::Receive(int timeoutMs, int* fromPort) {
  // The sender's port is wanted by some callers only; the others share the plain receive. When it
  // is asked for it is zeroed first, so 0 tells that nothing came. An empty datagram counts as
  // nothing as well.
  if (!fromPort) return ReceiveSome(fd_, timeoutMs);
  *fromPort = 0;
  if (fd_ < 0) return {};
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return {};
  char chunk[16384];
  sockaddr_in from;
  socklen_t length = sizeof from;
  const ssize_t n = recvfrom(fd_, chunk, sizeof chunk, 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (n <= 0) return {};
  *fromPort = ntohs(from.sin_port);
  return std::string(chunk, size_t(n));
}

Connection::Connection(int port) : fd_(ConnectLoopback(port)) {}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

// Repeats because send may take only part of the bytes. For an empty string it sends nothing and
// just tells whether the connection was made.
bool Connection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return fd_ >= 0;
}

std::string Connection::Receive(int timeoutMs) { return ReceiveSome(fd_, timeoutMs); }

NginxServer::NginxServer(const std::string& serverBlock,
                         const std::vector<std::pair<std::string, std::string>>& files, int limitSeconds,
                         const std::string& httpBlock)
    : dir_(new TempDir()) {
  // A reference into dir_, which stays valid through the constructor because the folder object is
  // deleted only in the destructor.
  const std::string& d = dir_->path();
  if (d.empty()) return;
  root_ = d + "/www";
  std::filesystem::create_directories(root_);
  std::filesystem::create_directories(d + "/tmp");
  for (const auto& f : files) {
    // Names are relative to the temporary folder and not to the served root, so a page to be
    // served has to be named www/page.html. Files outside www can be used by the configuration
    // without being served from the root.
    std::filesystem::path p = d + "/" + f.first;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << f.second;
  }
  // A port taken by someone else between the look and nginx's bind: try
  // another.
  for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
    int port = FreePort();
    if (port == 0) continue;
    std::ofstream conf(d + "/nginx.conf");
    // Without daemon and master process, nginx is the one process that timeout started: it ends
    // with it, and Wait notices when it exits. The logs and temporary paths all lie in the test's
    // folder, so the system's own nginx folders are not needed.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n  access_log " << d << "/access.log;\n"
         << "  client_body_temp_path " << d << "/tmp/body;\n  proxy_temp_path " << d << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << d << "/tmp/scgi;\n"
         << "  types { text/html html; text/plain txt; text/css css; image/png png; }\n"
         << "  default_type application/octet-stream;\n" << httpBlock << "\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    server_name localhost;\n"
         << "    root " << root_ << ";\n" << serverBlock << "\n  }\n}\n";
    // Closed now so that the whole text is in the file before nginx reads it; the stream would
    // otherwise live to the end of this pass.
    conf.close();
    // Ends the nginx of a previous attempt before its pointer is replaced. On the first pass there
    // is none, and deleting null does nothing.
    delete process_;
    process_ = new Process(Process::Program{{"/usr/sbin/nginx", "-p", d + "/", "-e", d + "/error.log", "-c", d + "/nginx.conf"}},
                           limitSeconds);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      // A connection that succeeds shows the port is being listened on, and only then is port_
      // set, which also ends the outer loop. Between probes, the short Wait serves as the pause.
      int fd = ConnectLoopback(port);
      if (fd >= 0) {
        close(fd);
        port_ = port;
        break;
      }
      if (process_->Wait(20) != -1) break;  // it ended: the port was taken or the configuration is bad
    }
  }
}

NginxServer::~NginxServer() {
  // The process goes first because nginx keeps its logs and temporary files in the folder.
  delete process_;
  delete dir_;
}

const std::string& NginxServer::folder() const { return dir_->path(); }

// Reads the whole file again every 20 ms until it has enough lines, since nginx writes an entry
// some time after the client has its answer. When the time is up it returns what there is, so the
// caller must check the count.
std::vector<std::string> NginxServer::LogLines(const std::string& name, size_t atLeast, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::ifstream in(folder() + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= atLeast || std::chrono::steady_clock::now() >= end) return lines;
    usleep(20 * 1000);
  }
}

std::string NginxServer::FetchHead(const std::string& request, int timeoutMs) const {
  if (port_ == 0) return {};
  // Stops at the blank line, so the head is returned even if the connection stays open or the body
  // is long.
  const std::string data = Exchange(port_, request, timeoutMs, "\r\n\r\n");
  const size_t headEnd = data.find("\r\n\r\n");
  if (headEnd == std::string::npos) return {};
  // The 4 keeps the blank line that ends the head; body bytes that came in the same read are cut
  // off. For an answer ending its head at offset 100, 104 bytes are returned.
  return data.substr(0, headEnd + 4);
}

namespace {

// The accept loop of the threaded Python servers below, put in front of each
// server's own text: it listens on 127.0.0.1 at a free port, prints
// "port N", and serves each connection on a thread of its own with its
// number (1, 2, ...) through the script's serve(connection, number).
const char kAcceptLoop[] = R"PY(
import socket, threading
from peer_socket import listen
def serve_forever(serve, backlog):
    listener = listen(backlog)
    number = 0
    while True:
        c, _ = listener.accept()
        number += 1
        threading.Thread(target=serve, args=(c, number), daemon=True).start()
)PY";

// A server script: the shared accept loop followed by the server's own part.
// (Built in a function of its own: g++ warns of bounds inside the standard
// string's concatenation when it is inlined into an initializer list.)
std::string WithAcceptLoop(const char* server) {
  // The loop has to come first: the server's part ends with a call of serve_forever, which must be
  // defined by then.
  std::string script(kAcceptLoop);
  script.append(server);
  return script;
}

// The path selects the answer: plain, compressed, chunked, cut short or redirecting, with query
// values to damage it. The value n sets the number of body lines, 100 by default, in the text
// NumberedLines builds. Hits are counted per path, so /cut with full=3 cuts the first two answers
// and sends the third whole. Each request prints connection number, version, target, method and
// body length in that order, which Count depends on.
const char kQuirkServer[] = R"PY(
import socket, sys, threading, zlib, struct
from urllib.parse import urlsplit, parse_qs
from peer_socket import read_head

def lines(n):
    return b''.join(b'line %d of the body\n' % i for i in range(n))

lock = threading.Lock()
hits = {}

def head(status, fields, version=b'HTTP/1.1'):
    text = version + b' ' + status + b'\r\n'
    for k, v in fields:
        text += k + b': ' + v + b'\r\n'
    return text + b'\r\n'

def plain(body, extra=()):
    return head(b'200 OK', [(b'Content-Type', b'text/plain'), (b'Content-Length', str(len(body)).encode())] + list(extra)) + body

def chunked(body, bad):
    out = b''
    pieces = [body[i:i + 1000] for i in range(0, len(body), 1000)]
    for k, p in enumerate(pieces):
        size = b'%x' % len(p)
        if bad == 'zz' and k == 0:
            size = b'zz'
        end = b'xx' if bad == 'nocrlf' and k == 0 else b'\r\n'
        out += size + b'\r\n' + p + end
    out += b'0\r\n'
    if bad == 'trailer':
        out += b'X-Trailer: yes\r\n'
    return out + b'\r\n'

def answer(c, version, target):
    """Sends the response; answers whether the connection stays open."""
    parts = urlsplit(target)
    q = {k: v[0] for k, v in parse_qs(parts.query).items()}
    path = parts.path
    n = int(q.get('n', '100'))
    with lock:
        hits[path] = hits.get(path, 0) + 1
        hit = hits[path]
    if path == '/text':
        c.sendall(plain(lines(n)))
    elif path == '/continue':
        c.sendall(b'HTTP/1.1 100 Continue\r\n\r\n')
        c.sendall(plain(lines(n)))
    elif path == '/deflate':
        z = zlib.compressobj(9, zlib.DEFLATED, int(q.get('wbits', '-15')))
        body = z.compress(lines(n)) + z.flush()
        c.sendall(plain(body, [(b'Content-Encoding', b'deflate')]))
    elif path == '/gzip':
        z = zlib.compressobj(9, zlib.DEFLATED, 31)
        body = bytearray(z.compress(lines(n)) + z.flush())
        if q.get('crc') == 'bad':
            body[-8] ^= 0x55
        if q.get('len') == 'bad':
            body[-4] ^= 0x01
        c.sendall(plain(bytes(body), [(b'Content-Encoding', b'gzip')]))
    elif path == '/chunked' or path == '/both':
        body = lines(n)
        if version == b'HTTP/1.0':
            c.sendall(head(b'200 OK', [(b'Content-Type', b'text/plain')], b'HTTP/1.0') + body)
            return False
        fields = [(b'Content-Type', b'text/plain'), (b'Transfer-Encoding', b'chunked')]
        if path == '/both':
            fields.insert(1, (b'Content-Length', b'5'))
        c.sendall(head(b'200 OK', fields) + chunked(body, q.get('bad')))
        if q.get('bad'):
            return False
    elif path == '/cut':
        body = lines(n)
        if hit >= int(q.get('full', '1000000')):
            c.sendall(plain(body))
        else:
            text = plain(body)
            c.sendall(text[:len(text) - len(body) // 2])
            return False
    elif path == '/status':
        code = q.get('code', '200').encode()
        c.sendall(head(code + b' Status', [(b'Content-Length', b'0')]))
    elif path.startswith('/loop/'):
        i = int(path[6:])
        c.sendall(head(b'302 Found', [(b'Location', b'/loop/%d' % (i + 1)), (b'Content-Length', b'0')]))
    elif path == '/self':
        c.sendall(head(b'302 Found', [(b'Location', b'/self'), (b'Content-Length', b'0')]))
    elif path == '/to':
        code = q.get('code', '302').encode()
        c.sendall(head(code + b' Moved', [(b'Location', q.get('location', '/').encode()), (b'Content-Length', b'0')]))
    else:
        c.sendall(head(b'404 Not Found', [(b'Content-Length', b'0')]))
    return True

def serve(c, number):
    data = b''
    try:
        while True:
            request, data = read_head(c, data)
            if request is None:
                return
            line = request.split(b'\r\n')[0].split(b' ')
            length = 0
            for field in request.split(b'\r\n')[1:]:
                k, _, v = field.partition(b':')
                if k.strip().lower() == b'content-length':
                    length = int(v)
            while len(data) < length:
                more = c.recv(65536)
                if not more:
                    return
                data += more
            data = data[length:]
            version = line[2] if len(line) > 2 else b'HTTP/1.0'
            print('req', number, version.decode(), line[1].decode(), line[0].decode(), length, flush=True)
            if not answer(c, version, line[1].decode()):
                return
    except OSError:
        pass
    finally:
        c.close()

serve_forever(serve, 32)
)PY";

}  // namespace

QuirkServer::QuirkServer(int limitSeconds) : process_({"-c", WithAcceptLoop(kQuirkServer)}, limitSeconds) {
  port_ = ReadPort(process_);
}

const std::vector<std::string>& QuirkServer::Requests() {
  for (;;) {
    // Lines already printed are read even with this short wait. A request still on its way appears
    // in a later call, because the list is kept.
    std::string line = process_.ReadLine(2);
    if (line.empty()) break;
    if (line.rfind("req ", 0) == 0) requests_.push_back(line.substr(4));
  }
  return requests_;
}

int QuirkServer::Count(const std::string& prefix) {
  int n = 0;
  for (const std::string& r : Requests()) {
    // Finds the second space, after which the target begins. In "1 HTTP/1.1 /text?n=5 GET 0" the
    // spaces are at 1 and 10, so the comparison starts at 11; the prefix /text matches, and it
    // would match /textual as well.
    size_t target = r.find(' ', r.find(' ') + 1);
    if (target != std::string::npos && r.compare(target + 1, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

namespace {

// Answers requests that may arrive several at a time, with a fault chosen by the mode word. In
// reset and garbage modes the fault happens once per server, so a repeated request succeeds; in
// resetall every connection fails at its first request. In packed mode the first answer goes out
// at once and later ones are held until nothing has arrived for 50 ms, then sent together. The
// printed recv and req lines are what the methods below count.
const char kPipelineServer[] = R"PY(
import socket, sys, threading, time
mode = sys.argv[1]
lock = threading.Lock()
state = {'reset_done': False, 'garbage_done': False}
def say(text):
    with lock:
        print(text, flush=True)
def body(name):
    return ('answer for %s\n' % name) * (1 + sum(map(ord, name)) % 40)
def serve(c, n):
    buf = b''
    answered = 0
    packed = b''
    packs = 0
    try:
        while True:
            if mode == 'packed' and packed:
                # What arrived meanwhile is answered together with it.
                c.settimeout(0.05)
            try:
                data = c.recv(65536)
            except socket.timeout:
                data = None
            c.settimeout(None)
            if data is None or (not data and packed):
                c.sendall(packed)
                say('packed %d %d' % (n, packs))
                packed = b''
                packs = 0
                if data is None:
                    continue
            if not data:
                return
            say('recv %d %d' % (n, data.count(b' HTTP/1.')))
            buf += data
            while b'\r\n\r\n' in buf:
                head, buf = buf.split(b'\r\n\r\n', 1)
                target = head.split(b'\r\n')[0].split(b' ')[1].decode()
                say('req %d %s' % (n, target))
                with lock:
                    reset_all = mode == 'resetall'
                    garbage = mode == 'garbage' and not state['garbage_done']
                    if garbage:
                        state['garbage_done'] = True
                if reset_all:
                    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\x01\x00\x00\x00\x00\x00\x00\x00')
                    c.close()
                    return
                if garbage:
                    c.sendall(b'XX nothing like a response\r\n\r\n')
                    c.close()
                    return
                with lock:
                    reset = mode == 'reset' and answered == 2 and not state['reset_done']
                    if reset:
                        state['reset_done'] = True
                if reset:
                    say('reset %d' % n)
                    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\x01\x00\x00\x00\x00\x00\x00\x00')
                    c.close()
                    return
                text = body(target.lstrip('/')).encode()
                if answered > 0 and mode != 'packed':
                    # A moment before each later answer, so that requests
                    # a pipelining client sends meanwhile arrive together.
                    time.sleep(0.03)
                version = b'HTTP/1.0' if mode == 'http10' else b'HTTP/1.1'
                kind = b'text/plain'
                if mode == 'multipart':
                    # One part, framed by the length alone: no close
                    # delimiter ends it.
                    kind = b'multipart/related; type="text/plain"; boundary="mpb"'
                    text = b'--mpb\r\nContent-Type: text/plain\r\n\r\n' + text
                answer = (version + b' 200 OK\r\nContent-Type: ' + kind + b'\r\nContent-Length: ' +
                          str(len(text)).encode() + b'\r\n\r\n' + text)
                if mode == 'packed' and answered > 0:
                    packed += answer
                    packs += 1
                else:
                    c.sendall(answer)
                answered += 1
                if mode == 'http10':
                    c.close()
                    return
    except OSError:
        pass
serve_forever(serve, 16)
)PY";

}  // namespace

PipelineServer::PipelineServer(const std::string& mode, int limitSeconds)
    : process_({"-c", WithAcceptLoop(kPipelineServer), mode}, limitSeconds) {
  port_ = ReadPort(process_);
}

const std::vector<std::string>& PipelineServer::Lines() {
  for (;;) {
    std::string line = process_.ReadLine(2);
    if (line.empty()) break;
    lines_.push_back(line);
  }
  return lines_;
}

std::vector<std::pair<int, std::string>> PipelineServer::Requests() {
  std::vector<std::pair<int, std::string>> out;
  for (const std::string& line : Lines()) {
    // The lines also include recv, reset and packed entries, which are not requests. From "req 2
    // /a" comes the pair of 2 and "/a".
    if (line.rfind("req ", 0) != 0) continue;
    const size_t space = line.find(' ', 4);
    if (space == std::string::npos) continue;
    out.push_back({std::atoi(line.substr(4, space - 4).c_str()), line.substr(space + 1)});
  }
  return out;
}

// The last number of a recv line counts the request lines found in one read by the server. A
// result above 1 shows that the client sent a request before the previous one was answered. It is
// 0 when nothing has been received.
int PipelineServer::MostInOnePiece() {
  int most = 0;
  for (const std::string& line : Lines()) {
    if (line.rfind("recv ", 0) != 0) continue;
    const size_t space = line.rfind(' ');
    const int n = std::atoi(line.substr(space + 1).c_str());
    if (n > most) most = n;
  }
  return most;
}

// Must compute the same as body() in the script above. The name is the target without its leading
// slash: for "a" the sum is 97, 97 modulo 40 is 17, and the line appears 18 times. In multipart
// mode the script puts a part head in front of this text.
std::string PipelineServer::Body(const std::string& name) {
  int sum = 0;
  for (unsigned char c : name) sum += c;
  std::string out;
  for (int i = 0; i < 1 + sum % 40; ++i) out += "answer for " + name + "\n";
  return out;
}

namespace {

// Both directions are XORed byte by byte, heads included, so a client that does not apply the same
// key sees no HTTP at all. Bytes after a blank line are taken as the next request's head, so
// requests to this server must have no body.
const char kXorServer[] = R"PY(
import socket, threading
KEY = 0x5A
def x(b):
    return bytes(c ^ KEY for c in b)
lock = threading.Lock()
def serve(c, n):
    buf = b''
    try:
        while True:
            data = c.recv(65536)
            if not data:
                return
            buf += x(data)
            while b'\r\n\r\n' in buf:
                head, buf = buf.split(b'\r\n\r\n', 1)
                line = head.split(b'\r\n')[0].decode()
                with lock:
                    print('req %d %s' % (n, line), flush=True)
                text = ('xor echo: %s\n' % line).encode() * 3
                c.sendall(x(b'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ' +
                            str(len(text)).encode() + b'\r\n\r\n' + text))
    except OSError:
        pass
serve_forever(serve, 8)
)PY";

}  // namespace

XorServer::XorServer(int limitSeconds) : process_({"-c", WithAcceptLoop(kXorServer)}, limitSeconds) {
  port_ = ReadPort(process_);
}

std::vector<std::string> XorServer::Requests() {
  for (;;) {
    std::string line = process_.ReadLine(2);
    if (line.empty()) break;
    // Drops the word req and the connection number: "req 1 GET / HTTP/1.1" is kept as "GET /
    // HTTP/1.1", the form XorBody takes.
    if (line.rfind("req ", 0) == 0) requests_.push_back(line.substr(line.find(' ', 4) + 1));
  }
  return requests_;
}

// The body as the client has it after undoing the XOR; it has to match the text the script repeats
// three times.
std::string XorServer::XorBody(const std::string& requestLine) {
  std::string one = "xor echo: " + requestLine + "\n";
  return one + one + one;
}

// The same text as lines(n) in the quirk server's script, counted from 0, so two lines are
// numbered 0 and 1. A change to either must be made in both.
std::string NumberedLines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "line " + std::to_string(i) + " of the body\n";
  return out;
}

std::string NginxServer::FetchAll(const std::string& request, int timeoutMs) const {
  // The namespace is spelled out because the member's own name hides the free function here.
  return port_ == 0 ? std::string() : peer::FetchAll(port_, request, timeoutMs);
}

std::string FetchAll(int port, const std::string& request, int timeoutMs) {
  // Without an end marker the read lasts until the server closes, so a request that leaves the
  // connection open costs the full timeout. The bytes received by then are still returned.
  return Exchange(port, request, timeoutMs, nullptr);
}

TlsServer::TlsServer(const std::string& certPem, const std::string& keyPem, int limitSeconds) {
  const int port = FreePort();
  if (!port) return;
  // gnutls-serv is given a port but no address to bind, so it is used only inside the private
  // network; openssl is told to accept on the loopback address and serves everywhere else.
  gnutls_ = Isolated() && access("/usr/bin/gnutls-serv", X_OK) == 0;
  Process::Program program;
  if (gnutls_) {
    program.argv = {"/usr/bin/gnutls-serv", "--http", "-p", std::to_string(port), "--x509certfile", certPem,
                    "--x509keyfile", keyPem};
  } else {
    program.argv = {"/usr/bin/openssl", "s_server", "-www", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                    certPem, "-key", keyPem};
  }
  Start(program.argv, port, limitSeconds);
}

TlsServer::TlsServer(const std::string& certPem, const std::string& keyPem,
                     const std::vector<std::string>& gnutlsArgs, int limitSeconds) {
  const int port = FreePort();
  // There is no fallback to openssl here, since the extra arguments are gnutls-serv's own. The
  // constructor then returns without a process, which Lines and the destructor allow for.
  if (!port || !Isolated() || access("/usr/bin/gnutls-serv", X_OK) != 0) return;
  gnutls_ = true;
  std::vector<std::string> argv = {"/usr/bin/gnutls-serv", "--http", "-p", std::to_string(port), "--x509certfile",
                                   certPem, "--x509keyfile", keyPem};
  argv.insert(argv.end(), gnutlsArgs.begin(), gnutlsArgs.end());
  Start(argv, port, limitSeconds);
}

void TlsServer::Start(const std::vector<std::string>& argv, int port, int limitSeconds) {
  Process::Program program;
  program.argv = argv;
  process_ = new Process(program, limitSeconds);
  // Up to 100 probes 50 ms apart, so about five seconds. A probe connects and closes without
  // beginning a TLS handshake, so the server sees one such connection before the test's first. If
  // none succeeds, port_ is not set although the process exists.
  for (int i = 0; i < 100; ++i) {
    const int probe = ConnectLoopback(port);
    if (probe >= 0) {
      close(probe);
      port_ = port;
      break;
    }
    usleep(50 * 1000);
  }
}

TlsServer::~TlsServer() { delete process_; }

const std::vector<std::string>& TlsServer::Lines(int settleMs) {
  // No process was made if the constructor gave up early.
  if (!process_) return lines_;
  for (;;) {
    std::string line = process_->ReadLine(settleMs);
    if (line.empty()) break;
    lines_.push_back(line);
  }
  return lines_;
}

bool HaveTshark() { return access("/usr/bin/tshark", X_OK) == 0 && access("/usr/bin/text2pcap", X_OK) == 0; }

std::string TsharkFields(const std::vector<std::string>& packets, const std::string& headerOptions,
                         const std::string& fields) {
  TempDir dir;
  const std::string hex = dir.path() + "/packets.txt", pcap = dir.path() + "/packets.pcap";
  {
    // text2pcap's input: each packet as offset-led lines of hex bytes.
    std::ofstream out(hex);
    for (const std::string& packet : packets) {
      // Sixteen bytes go on a line, led by their offset in hex: a packet of 17 bytes gives a line
      // at 000000 and one at 000010. text2pcap takes the return to offset 0 as the start of a new
      // packet.
      for (size_t i = 0; i < packet.size(); ++i) {
        char cell[32];
        if (i % 16 == 0) {
          std::snprintf(cell, sizeof cell, "%s%06zx", i ? "\n" : "", i);
          out << cell;
        }
        // Going through uint8_t keeps a byte such as 0xff at two digits; a negative char would be
        // widened and print as ffffffff.
        std::snprintf(cell, sizeof cell, " %02x", unsigned(uint8_t(packet[i])));
        out << cell;
      }
      out << "\n";
    }
  }
  // The file was closed at the end of the block above, so text2pcap reads it complete. Both option
  // strings go into shell commands as they stand: they can hold several options, and the caller
  // has to quote what the shell would interpret.
  const std::string make = "timeout 30 /usr/bin/text2pcap -q " + headerOptions + " " + hex + " " + pcap + " 2>/dev/null";
  // A failed conversion gives an empty string, the same as packets in which tshark found none of
  // the fields.
  if (std::system(make.c_str()) != 0) return "";
  const std::string read = "timeout 60 /usr/bin/tshark -n -r " + pcap + " -T fields " + fields + " 2>/dev/null";
  FILE* pipe = popen(read.c_str(), "r");
  if (!pipe) return "";
  std::string output;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) output += line;
  pclose(pipe);
  return output;
}


bool HaveKannel() { return access("/usr/sbin/bearerbox", X_OK) == 0 && access("/usr/sbin/wapbox", X_OK) == 0; }

KannelGateway::KannelGateway(int limitSeconds) : dir_(new TempDir()) {
  const std::string& d = dir_->path();
  if (d.empty() || !HaveKannel()) return;
  // All three ports are chosen before either program starts, because both read the same
  // configuration file.
  const int admin = FreePort(), boxes = FreePort(), ppg = FreePort();
  if (!admin || !boxes || !ppg) return;
  {
    std::ofstream conf(d + "/kannel.conf");
    conf << "group = core\n"
         << "admin-port = " << admin << "\nadmin-password = corvane\nadmin-interface = \"127.0.0.1\"\n"
         << "admin-allow-ip = \"127.0.0.1\"\nadmin-deny-ip = \"*.*.*.*\"\n"
         << "wapbox-port = " << boxes << "\nbox-allow-ip = \"127.0.0.1\"\nbox-deny-ip = \"*.*.*.*\"\n"
         << "wdp-interface-name = \"127.0.0.1\"\nudp-allow-ip = \"127.0.0.1\"\nudp-deny-ip = \"*.*.*.*\"\n"
         << "log-file = \"" << d << "/bearerbox.log\"\nlog-level = 0\n\n"
         << "group = wapbox\nbearerbox-host = \"127.0.0.1\"\n"
         << "log-file = \"" << d << "/wapbox.log\"\nlog-level = 0\n\n"
         << "group = ppg\nppg-url = \"/wappush\"\nppg-port = " << ppg << "\n"
         << "ppg-allow-ip = \"127.0.0.1\"\nppg-deny-ip = \"*.*.*.*\"\ntrusted-pi = true\n"
         << "concurrent-pushes = 16\nusers = 16\n";
  }
  const std::string conf = d + "/kannel.conf";
  // Waits up to ten seconds for a program to accept connections. Its Wait of 50 ms is both the
  // pause between probes and the check that ends the loop early when the program has exited.
  auto waitFor = [](int port, Process* process) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      const int fd = ConnectLoopback(port);
      if (fd >= 0) {
        close(fd);
        return true;
      }
      if (process->Wait(50) != -1) return false;  // it ended: a port was taken
    }
    return false;
  };
  // The bearerbox must be accepting first, since the wapbox connects to it when it starts.
  bearerbox_ = new Process(Process::Program{{"/usr/sbin/bearerbox", conf}}, limitSeconds);
  if (!waitFor(admin, bearerbox_)) return;
  wapbox_ = new Process(Process::Program{{"/usr/sbin/wapbox", conf}}, limitSeconds);
  if (!waitFor(ppg, wapbox_)) return;
  // The wapbox is the bearerbox's once the bearerbox logged it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    // An open push port does not yet mean that the two programs are linked, so the log is read
    // again until the connection is recorded there.
    if (Log("bearerbox.log").find("Client connected from <127.0.0.1>") != std::string::npos) {
      // Set together and last, so each earlier return leaves the gateway marked as not up.
      ppgPort_ = ppg;
      up_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

KannelGateway::~KannelGateway() {
  // Ends them in the reverse order of their start, the wapbox before the bearerbox it is connected
  // to, and removes the folder last because both write their logs there.
  delete wapbox_;
  delete bearerbox_;
  delete dir_;
}

const std::string& KannelGateway::folder() const { return dir_->path(); }

std::string KannelGateway::Log(const std::string& name) const {
  std::ifstream in(folder() + "/" + name, std::ios::binary);
  std::stringstream text;
  // A log that does not exist yet gives an empty string, so the constructor can search it before
  // the program has written anything.
  text << in.rdbuf();
  return text.str();
}

}  // namespace peer
